// ProbeAgent: the probe agent's looper on the bus at [104]. It takes commands
// 1 to 4, refuses targets outside its allow-list and texts above the send
// limit, runs each request until its one reply (or its requester leaves) and
// owns the requests meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/courier/looper.h"
#include "platform/kitbag/allow_list.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/pattern_cache.h"
#include "probeagent/probe_request.h"
#include "probeagent/request_text.h"
#include "probeagent/udp_service.h"

namespace probeagent {

struct AgentOptions {
	zt::AllowList allow;
	uint16_t netbiosPort = kNetbiosPort;    // tests that may not bind 137 use another
	uint32_t maxTimeoutMs = kMaxTimeoutMs;  // longer AGENT_TIMEOUTs are cut to this
};

class ProbeAgent : public zt::Looper, public RequestHost {
public:
	using Options = AgentOptions;
	explicit ProbeAgent(Options options = Options());
	~ProbeAgent() override;

	// Opens the shared UDP socket (NETBIOS and datagrams); false when it cannot
	// (logged), the agent then runs without it.
	bool startUdpService() { return udp_.start(); }

	zt::message handleCmd(const zt::message& request) override;
	// The requester's probes end without an answer: nobody waits for it.
	void cmdDisconnected(const zt::Path& departed) override;

	// RequestHost
	zt::ThinRunner& runner() override { return *this; }
	void answer(zt::ReplyRoute route, zt::message reply) override;
	void retire(ProbeRequest* request) override;

	// Requests not yet destroyed (answered ones go at the next loop turn).
	size_t requestCount() const { return requests_.size(); }
	const UdpService& udpService() const { return udp_; }

private:
	// Why the request (its command and fields) may not go where it asks; "" when it may.
	std::string refusal(uint32_t command, const AgentFields& fields) const;
	template <class Request, class... Extra>
	void launch(const zt::message& request, const AgentFields& fields, Extra&... extra);

	zt::AllowList allow_;
	uint32_t maxTimeoutMs_;
	UdpService udp_;
	PatternCache patterns_;  // shared by every probe's stages
	std::unordered_map<ProbeRequest*, std::unique_ptr<ProbeRequest>> requests_;
	std::vector<ProbeRequest*> retired_;  // answered, destroyed by reaper_ at the next turn
	zt::Timer reaper_;
};

}  // namespace probeagent
