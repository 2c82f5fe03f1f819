// ProbeAgent: the probe agent's looper on the bus at [104]. It takes commands
// 1 to 4, refuses targets outside its allow-list and texts above the send
// limit, runs each request until its one reply (or its requester leaves) and
// owns the requests meanwhile, in records it recycles. What the requests hold
// is charged to one account, per requester, per user and in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/courier/looper.h"
#include "platform/kitbag/allow_list.h"
#include "platform/kitbag/client_account.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/pattern_cache.h"
#include "probeagent/probe_request.h"
#include "probeagent/record_pool.h"
#include "probeagent/request_text.h"
#include "probeagent/udp_service.h"

namespace probeagent {

// Probes in flight, and the bytes they hold, at most in all by default; a
// user or a requester may hold half of either.
constexpr uint32_t kMaxProbesInFlight = 8192;
constexpr uint64_t kMaxProbeBytes = 32u << 20;

struct AgentOptions {
	zt::AllowList allow;
	uint16_t netbiosPort = kNetbiosPort;    // tests that may not bind 137 use another
	uint32_t maxTimeoutMs = kMaxTimeoutMs;  // longer AGENT_TIMEOUTs are cut to this
	zt::AccountBounds inFlight = zt::AccountBounds::halves(kMaxProbesInFlight, kMaxProbeBytes);
};

class ProbeAgent : public zt::Looper, public RequestHost {
public:
	using Options = AgentOptions;
	explicit ProbeAgent(Options options = Options());
	~ProbeAgent() override;

	// Opens the shared UDP socket (NETBIOS and datagrams); false when it cannot
	// (logged), the agent then runs without it.
	bool startUdpService() { return udp_.start(); }

	// Spare request records kept for the next burst at most.
	static constexpr size_t kKeptRecords = 1024;

	// The probe commands answer later, by their own reply: they go straight
	// to the agent, without the "no reply" answer that handleCmd would
	// build for every one of them. Everything else as any handler takes it.
	void handle(const zt::message& msg) override;
	zt::message handleCmd(const zt::message& request) override;
	// The same for a request read in place, before any message is built of
	// it: a probe needs only its few fields and its route.
	bool answerFrame(const zt::FlatView& request) override;
	// The requester's probes end without an answer: nobody waits for it.
	void cmdDisconnected(const zt::Path& departed) override;

	// RequestHost
	zt::ThinRunner& runner() override { return *this; }
	zt::FlatWriter startAnswer() override;
	void answer(zt::ReplyRoute route, zt::FlatWriter& reply, uint32_t code, std::string_view text) override;
	void retire(ProbeRequest* request) override;

	// Requests not yet destroyed (answered ones go at the next loop turn).
	size_t requestCount() const { return live_.size(); }
	// Records of ended requests kept for the next ones.
	size_t spareRecords() const { return records_.spare(); }
	// What the requests in flight hold, per requester, per user and in all.
	const zt::ClientAccount& account() const { return account_; }
	const UdpService& udpService() const { return udp_; }

private:
	static bool isAgentCommand(uint32_t command);
	// Whether a request of the command from a sender of the permission bits
	// is one the agent runs itself (others take the general way).
	bool runsItself(uint32_t command, uint32_t senderBits) const;
	// Runs an agent command of the user's, its refusal (if any) answered by the route.
	void runAndAnswer(uint32_t command, const AgentFields& fields, std::string_view user, zt::ReplyRoute route);
	// Runs an agent command; the text of a failure to answer at once (a
	// refusal), or "" when the answer comes later or never.
	std::string run(uint32_t command, const AgentFields& fields, std::string_view user, zt::ReplyRoute& route);
	// Why the request (its command and fields) may not go where it asks; "" when it may.
	std::string refusal(uint32_t command, const AgentFields& fields) const;
	// Charges the request to its requester and user, then starts it; the
	// refusal when the account has no room for it.
	template <class Request, class... Extra>
	std::string launch(zt::ReplyRoute& route, const AgentFields& fields, std::string_view user, Extra&... extra);
	// Destroys a request and gives its record back.
	void destroy(ProbeRequest* request);

	zt::AllowList allow_;
	uint32_t maxTimeoutMs_;
	UdpService udp_;
	PatternCache patterns_;  // shared by every probe's stages
	RecordPool records_;
	zt::ClientAccount account_;           // what the requests hold; each request holds its charge
	std::vector<ProbeRequest*> live_;     // every request not yet destroyed; each knows its place
	std::vector<ProbeRequest*> retired_;  // answered, destroyed by reaper_ at the next turn
	zt::Timer reaper_;
	std::string reply_;  // the reply buffer lent to the requests
};

}  // namespace probeagent
