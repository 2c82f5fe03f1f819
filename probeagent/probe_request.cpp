// Answering agent requests exactly once.
#include "probeagent/probe_request.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

ProbeRequest::ProbeRequest(RequestHost& host, const zt::message& request)
	: host_(host),
	  startMs_(zt::clock().monotonicMs()),
	  timeout_({}, &host.runner()),
	  timeoutMs_(request.get<uint32_t>(AGENT_TIMEOUT, kDefaultTimeoutMs)),
	  route_(zt::ReplyRoute::of(request))
{
	// The answer's own fields and the routing fields the reply adds: its
	// storage is allocated once.
	reply_.reserve(kReplyFields);
}

ProbeRequest::~ProbeRequest() = default;

uint32_t ProbeRequest::elapsedMs() const { return uint32_t(zt::clock().monotonicMs() - startMs_); }

void ProbeRequest::armTimeout(uint32_t maxMs)
{
	timeout_.setCallback([this] {
		if (!finished_)
			finish(zt::errorMsg(zt::ERR_TIMEOUT, "timeout"));
	});
	timeout_.start(std::chrono::milliseconds(std::min(timeoutMs_, maxMs)));
}

void ProbeRequest::succeed()
{
	zt::message reply = std::move(reply_);
	reply.insert(AGENT_ELAPSED, elapsedMs());
	finish(std::move(reply));
}

void ProbeRequest::fail(const std::string& text)
{
	zt::message reply = zt::failedMsg(text);
	reply.insert(AGENT_ELAPSED, elapsedMs());
	finish(std::move(reply));
}

void ProbeRequest::finish(zt::message reply)
{
	if (finished_)
		return;
	end();
	host_.answer(std::move(route_), std::move(reply));
	host_.retire(this);
}

void ProbeRequest::cancel()
{
	if (finished_)
		return;
	end();
	host_.retire(this);
}

void ProbeRequest::end()
{
	finished_ = true;
	timeout_.stop();
	release();
}

}  // namespace probeagent
