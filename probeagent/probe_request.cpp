// Answering agent requests exactly once.
#include "probeagent/probe_request.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

ProbeRequest::ProbeRequest(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields)
	: host_(host),
	  startMs_(zt::clock().monotonicMs()),
	  timeout_({}, &host.runner()),
	  timeoutMs_(fields.number(AGENT_TIMEOUT, kDefaultTimeoutMs)),
	  route_(std::move(route))
{
}

ProbeRequest::~ProbeRequest() = default;

uint32_t ProbeRequest::elapsedMs() const { return uint32_t(zt::clock().monotonicMs() - startMs_); }

void ProbeRequest::armTimeout(uint32_t maxMs)
{
	timeout_.setCallback([this] { finishWithError(zt::ERR_TIMEOUT, "timeout"); });
	// The smaller limit wins: a request asking for 30000 ms under a maxMs of 5000 is armed with
	// 5000, and endsWithin() judges by that value.
	armedMs_ = std::min(timeoutMs_, maxMs);
	timeout_.start(std::chrono::milliseconds(armedMs_));
}

void ProbeRequest::succeed()
{
	if (finished_)
		return;
	zt::FlatWriter reply = host_.startAnswer();
	reply.u32(AGENT_ELAPSED, elapsedMs());
	// Must come before finish(), whose end() calls release() and may let go of what the result is
	// read from.
	addResult(reply);
	finish(reply, 0, {});
}

void ProbeRequest::fail(const std::string& text) { finishWithError(zt::ERR_FAILED, text); }

void ProbeRequest::finishWithError(uint32_t code, const std::string& text)
{
	if (finished_)
		return;
	zt::FlatWriter reply = host_.startAnswer();
	// A time-out says nothing of how long the request ran: it ran its limit.
	if (code != zt::ERR_TIMEOUT)
		reply.u32(AGENT_ELAPSED, elapsedMs());
	finish(reply, code, text);
}

void ProbeRequest::finish(zt::FlatWriter& reply, uint32_t code, std::string_view text)
{
	// Ended before the answer goes out, so a succeed(), fail() or cancel() reached from here on
	// finds finished_ set and returns.
	end();
	host_.answer(std::move(route_), reply, code, text);
	host_.retire(this);
}

void ProbeRequest::cancel()
{
	if (finished_)
		return;
	// The route stays unmoved, as nothing is sent. The host's retire() only queues the request, so
	// cmdDisconnected() can cancel while walking its table.
	end();
	host_.retire(this);
}

void ProbeRequest::end()
{
	finished_ = true;
	timeout_.stop();
	release();
	// Freed now, not in the destructor, so the account has room again before the reaper runs.
	charge_.release();
}

}  // namespace probeagent
