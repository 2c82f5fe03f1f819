// Command dispatch and request ownership of the probe agent.
#include "probeagent/probe_agent.h"

#include <algorithm>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/request_text.h"
#include "probeagent/send_expect_probe.h"

namespace probeagent {

namespace {

// The texts a request may ask the agent to send, by the name its refusal uses.
struct SentText {
	uint32_t key;
	const char* name;
};
constexpr SentText kSentTexts[] = {
	{AGENT_SEND1, "send text 1"},
	{AGENT_SEND2, "send text 2"},
	{AGENT_SEND3, "send text 3"},
	{AGENT_PAYLOAD, "payload"},
};

}  // namespace

ProbeAgent::ProbeAgent(Options options)
	: allow_(std::move(options.allow)),
	  maxTimeoutMs_(options.maxTimeoutMs),
	  udp_(*this, options.netbiosPort),
	  reaper_({}, this)
{
	reaper_.setCallback([this] {
		for (ProbeRequest* request : retired_)
			requests_.erase(request);
		retired_.clear();
	});
	for (uint32_t command : {AGENT_CMD_TCP, AGENT_CMD_UDP, AGENT_CMD_NETBIOS, AGENT_CMD_UDP_SEND})
		policies_.set_policy(command, AGENT_COMMAND_POLICY);
}

ProbeAgent::~ProbeAgent()
{
	// Requests hold timers and sockets of this runner: they go before it.
	requests_.clear();
}

std::string ProbeAgent::refusal(uint32_t command, const AgentFields& fields) const
{
	zt::IPv4 target = zt::IPv4::fromBe32(zt::Be32{fields.addressBe(AGENT_ADDRESS)});
	if (!allow_.allows(target))
		return allow_.refusal(target.toString());
	uint32_t port = fields.number(AGENT_PORT);
	if (command != AGENT_CMD_NETBIOS && port > 0xffff)
		return "bad port " + std::to_string(port);
	for (const SentText& text : kSentTexts) {
		size_t bytes = fields.text(text.key).size();
		if (bytes > kMaxSendBytes)
			return std::string(text.name) + " of " + std::to_string(bytes) + " bytes is above the " +
				std::to_string(kMaxSendBytes) + "-byte limit";
	}
	return {};
}

zt::message ProbeAgent::handleCmd(const zt::message& request)
{
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	if (command < AGENT_CMD_TCP || command > AGENT_CMD_UDP_SEND)
		return Looper::handleCmd(request);
	AgentFields fields(request);
	std::string refused = refusal(command, fields);
	if (!refused.empty()) {
		zt::logWarning({}, "refused command " + std::to_string(command) + ": " + refused);
		// Answered only when the sender waits for it (datagrams usually do not).
		return zt::failedMsg(refused);
	}
	switch (command) {
	case AGENT_CMD_TCP:
		launch<TcpProbe>(request, fields, patterns_);
		break;
	case AGENT_CMD_UDP:
		launch<UdpProbe>(request, fields, patterns_);
		break;
	case AGENT_CMD_NETBIOS:
		launch<NetbiosRequest>(request, fields, udp_);
		break;
	case AGENT_CMD_UDP_SEND: {
		std::string error = udp_.sendDatagram(fields.text(AGENT_PAYLOAD), fields.addressBe(AGENT_ADDRESS),
			uint16_t(fields.number(AGENT_PORT)));
		// Like a refusal, answered only when the sender waits for it.
		if (!error.empty())
			return zt::failedMsg(error);
		break;
	}
	}
	return noReply();
}

void ProbeAgent::cmdDisconnected(const zt::Path& departed)
{
	size_t cancelled = 0;
	for (auto& [r, owned] : requests_) {
		if (r->finished())
			continue;
		const zt::Path& source = r->route().to;
		if (source.size() < departed.size() || !std::equal(departed.begin(), departed.end(), source.begin()))
			continue;
		// Only schedules the request's removal: the table stays as it is meanwhile.
		r->cancel();
		cancelled++;
	}
	if (cancelled)
		zt::logInfo({},
			std::to_string(cancelled) + " requests of " + zt::pathText(departed) + " cancelled, it has left the bus");
}

template <class Request, class... Extra>
void ProbeAgent::launch(const zt::message& request, const AgentFields& fields, Extra&... extra)
{
	auto owned = std::make_unique<Request>(*this, request, extra...);
	Request* r = owned.get();
	requests_.emplace(r, std::move(owned));
	r->armTimeout(maxTimeoutMs_);
	r->start(fields);
}

void ProbeAgent::answer(zt::ReplyRoute route, zt::message reply)
{
	if (!route.wanted)
		return;
	std::move(route).address(reply, path());
	send(reply);
}

void ProbeAgent::retire(ProbeRequest* request)
{
	// A timer of no delay rather than posted work: posting wakes the loop
	// through a descriptor, a system call per probe, and the retiring
	// always happens on the loop's own thread anyway.
	retired_.push_back(request);
	if (!reaper_.isActive())
		reaper_.start(std::chrono::milliseconds(0));
}

}  // namespace probeagent
