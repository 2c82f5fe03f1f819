// Command dispatch and request ownership of the probe agent.
#include "probeagent/probe_agent.h"

#include <algorithm>
#include <new>
#include <variant>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/courier/origin.h"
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

// Whether the request goes on to a path below the agent (SYS_TO holds
// elements), read where it lies rather than copied out.
bool goesBelow(const zt::message& msg)
{
	const zt::message::Field* to = msg.find(zt::SYS_TO);
	const auto* path = to && to->kind == zt::FieldKind::U32Array ? std::get_if<std::vector<uint32_t>>(&to->value)
																 : nullptr;
	return path && !path->empty();
}

// One record size serves every kind of request.
constexpr size_t kRecordBytes = std::max({sizeof(TcpProbe), sizeof(UdpProbe), sizeof(NetbiosRequest)});

// What a request is charged beside its record and texts: its socket's and
// timers' share of the allocator, its pattern search.
constexpr size_t kRequestOverheadBytes = 1024;

// The bytes a request holds while it runs: its record, the texts it sends
// (kept once, by its stages) and what goes with them.
uint64_t heldBytes(const AgentFields& fields)
{
	uint64_t bytes = kRecordBytes + kRequestOverheadBytes;
	for (uint32_t key : {AGENT_SEND1, AGENT_SEND2, AGENT_SEND3})
		bytes += fields.text(key).size();
	return bytes;
}

// The sender's user name, as the broker stamped it ("" on a request built
// in this process).
std::string_view userOf(const zt::message& msg)
{
	const zt::message::Field* user = msg.find(zt::SYS_USER);
	const auto* name = user ? std::get_if<std::string>(&user->value) : nullptr;
	return name ? std::string_view(*name) : std::string_view();
}

std::string_view userOf(const zt::FlatView& request)
{
	const zt::FlatView::Field* user = request.find(zt::SYS_USER);
	return user && user->kind == zt::FieldKind::String ? zt::FlatView::bytesOf(*user) : std::string_view();
}

}  // namespace

ProbeAgent::ProbeAgent(Options options)
	: allow_(std::move(options.allow)),
	  maxTimeoutMs_(options.maxTimeoutMs),
	  udp_(*this, options.netbiosPort),
	  records_(kRecordBytes, kKeptRecords),
	  account_("probes in flight", options.inFlight),
	  reaper_({}, this)
{
	reaper_.setCallback([this] {
		for (ProbeRequest* request : retired_)
			destroy(request);
		retired_.clear();
		// A requester that left with thousands of probes gave back much at once.
		account_.giveBackAfterDrop();
	});
	for (uint32_t command : {AGENT_CMD_TCP, AGENT_CMD_UDP, AGENT_CMD_NETBIOS, AGENT_CMD_UDP_SEND})
		policies_.set_policy(command, AGENT_COMMAND_POLICY);
	answerFramesInPlace();
}

ProbeAgent::~ProbeAgent()
{
	// Requests hold timers and sockets of this runner: they go before it.
	while (!live_.empty())
		destroy(live_.back());
}

void ProbeAgent::destroy(ProbeRequest* request)
{
	ProbeRequest* last = live_.back();
	live_[request->place()] = last;
	last->setPlace(request->place());
	live_.pop_back();
	request->~ProbeRequest();
	records_.give(request);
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

bool ProbeAgent::isAgentCommand(uint32_t command) { return command >= AGENT_CMD_TCP && command <= AGENT_CMD_UDP_SEND; }

bool ProbeAgent::runsItself(uint32_t command, uint32_t senderBits) const
{
	return isAgentCommand(command) && policies_.allows(senderBits, command);
}

void ProbeAgent::handle(const zt::message& msg)
{
	uint32_t command = msg.get<uint32_t>(zt::SYS_COMMAND);
	// Replies, requests for a path below the agent and requests without
	// the right take the general way, which answers each as it should.
	if (msg.get<bool>(zt::SYS_IS_REPLY) || goesBelow(msg) || !runsItself(command, zt::senderBits(msg))) {
		Looper::handle(msg);
		return;
	}
	runAndAnswer(command, AgentFields(msg), userOf(msg), zt::ReplyRoute::of(msg));
}

bool ProbeAgent::answerFrame(const zt::FlatView& request)
{
	// The looper hands on requests to the agent itself only, no replies.
	uint32_t command = request.getU32(zt::SYS_COMMAND);
	if (!runsItself(command, request.getU32(zt::SYS_PERMISSIONS, zt::PERM_ALL)))
		return false;
	runAndAnswer(command, AgentFields(request), userOf(request), zt::ReplyRoute::of(request));
	return true;
}

void ProbeAgent::runAndAnswer(uint32_t command, const AgentFields& fields, std::string_view user, zt::ReplyRoute route)
{
	std::string refused = run(command, fields, user, route);
	if (!refused.empty()) {
		zt::FlatWriter reply = startAnswer();
		answer(std::move(route), reply, zt::ERR_FAILED, refused);
	}
}

zt::message ProbeAgent::handleCmd(const zt::message& request)
{
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	if (!isAgentCommand(command))
		return Looper::handleCmd(request);
	zt::ReplyRoute route = zt::ReplyRoute::of(request);
	std::string refused = run(command, AgentFields(request), userOf(request), route);
	return refused.empty() ? noReply() : zt::failedMsg(refused);
}

std::string ProbeAgent::run(uint32_t command, const AgentFields& fields, std::string_view user, zt::ReplyRoute& route)
{
	std::string refused = refusal(command, fields);
	if (!refused.empty()) {
		zt::logWarning({}, "refused command " + std::to_string(command) + ": " + refused);
		// Answered only when the sender waits for it (datagrams usually do not).
		return refused;
	}
	switch (command) {
	case AGENT_CMD_TCP:
		return launch<TcpProbe>(route, fields, user, patterns_);
	case AGENT_CMD_UDP:
		return launch<UdpProbe>(route, fields, user, patterns_);
	case AGENT_CMD_NETBIOS:
		return launch<NetbiosRequest>(route, fields, user, udp_);
	case AGENT_CMD_UDP_SEND: {
		std::string error = udp_.sendDatagram(fields.text(AGENT_PAYLOAD), fields.addressBe(AGENT_ADDRESS),
			uint16_t(fields.number(AGENT_PORT)));
		// Like a refusal, answered only when the sender waits for it.
		return error;
	}
	}
	return {};
}

void ProbeAgent::cmdDisconnected(const zt::Path& departed)
{
	size_t cancelled = 0;
	for (ProbeRequest* r : live_) {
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
std::string ProbeAgent::launch(zt::ReplyRoute& route, const AgentFields& fields, std::string_view user, Extra&... extra)
{
	static_assert(sizeof(Request) <= kRecordBytes && alignof(Request) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
	zt::ClientAccount::Ticket charge;
	std::string refused = account_.charge(route.to, user, heldBytes(fields), charge);
	if (!refused.empty())
		return refused;
	void* record = records_.take();
	Request* r = nullptr;
	try {
		r = new (record) Request(*this, std::move(route), fields, extra...);
	} catch (...) {
		records_.give(record);
		throw;
	}
	r->holdCharge(std::move(charge));
	r->setPlace(live_.size());
	live_.push_back(r);
	r->armTimeout(maxTimeoutMs_);
	r->start(fields);
	return {};
}

zt::FlatWriter ProbeAgent::startAnswer()
{
	// Emptied, its room kept from the replies before.
	reply_.clear();
	return zt::FlatWriter(reply_);
}

void ProbeAgent::answer(zt::ReplyRoute route, zt::FlatWriter& reply, uint32_t code, std::string_view text)
{
	if (!route.wanted)
		return;
	route.writeReply(reply, path(), code, text);
	sendFlat(reply_);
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
