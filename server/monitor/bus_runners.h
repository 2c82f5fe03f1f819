// The probe kinds that ask another party on the bus: ICMP echo through the
// router's ping service [22], TCP and UDP send-and-expect through the probe
// agent [104], and a name look-up through the router's resolver [14]. Every
// request goes through MonitorHooks::sendRequest; a runner holds its pending
// requests, so letting go of the runner cancels them.
#pragma once

#include <cstdint>
#include <vector>

#include "server/monitor/probe_runner.h"

// Bus numbers and keys of the services the probes ask.
namespace probebus {
constexpr uint32_t kPingService = 22;
constexpr uint32_t kPingCommand = 0x70001;
constexpr uint32_t kPingTarget = 1;    // be32
constexpr uint32_t kPingTimeout = 2;   // u32 ms
constexpr uint32_t kPingSize = 3;      // u32
constexpr uint32_t kPingTtl = 5;       // u32
constexpr uint32_t kPingRttUs = 7;     // u32 µs, reply
constexpr uint32_t kPingFailure = 14;  // string, reply: empty for an answer

constexpr uint32_t kResolverService = 14;
constexpr uint32_t kResolveNameCommand = 3;
constexpr uint32_t kResolveServer = 1;      // be32
constexpr uint32_t kResolvePort = 2;        // u32
constexpr uint32_t kResolveName = 3;        // string
constexpr uint32_t kResolvedAddresses = 6;  // be32[], reply

// The probe agent's commands and keys (its own header is the agent's side).
constexpr uint32_t kAgentService = 104;
constexpr uint32_t kAgentTcp = 1;           // command
constexpr uint32_t kAgentUdp = 2;           // command
constexpr uint32_t kAgentTimeout = 1;       // u32 ms
constexpr uint32_t kAgentElapsed = 2;       // u32 ms, reply
constexpr uint32_t kAgentAddress = 3;       // be32
constexpr uint32_t kAgentPort = 4;          // u32
constexpr uint32_t kAgentConnectOnly = 5;   // bool, TCP
constexpr uint32_t kAgentReceiveFirst = 6;  // bool, TCP
constexpr uint32_t kAgentSend1 = 7;         // strings 7 to 12: send, expect, three times
constexpr uint32_t kAgentReceived = 13;     // bool, reply: the connection was made
constexpr uint32_t kServerForwarder = 78;   // the server's handler that relays through an agent
}  // namespace probebus

// The destination of a request to service, through agentId when it names
// one (neither 0 nor BADID): [103, 78, agent, service], else [service];
// third appended when it is not BADID.
std::vector<uint32_t> agentPath(uint32_t agentId, uint32_t service, uint32_t third = BADID);

class IcmpProbeRunner : public ProbeRunner {
public:
	void run() override;

private:
	void send();
	void onReply(const zt::message& reply);

	uint32_t sent_ = 0;
	uint32_t replies_ = 0;
	zt::Timer retry_;
	std::vector<ref<RefObject>> pending_;
};

// TCP and UDP differ in the command, two keys and the ok flag.
class AgentProbeRunner : public ProbeRunner {
protected:
	void send(uint32_t command, bool tcp);

private:
	void onReply(const zt::message& reply, bool tcp);
	ref<RefObject> pending_;
};

class TcpProbeRunner : public AgentProbeRunner {
public:
	void run() override;
};

class UdpProbeRunner : public AgentProbeRunner {
public:
	void run() override;
};

class DnsProbeRunner : public ProbeRunner {
public:
	void run() override;

private:
	void onReply(const zt::message& reply);
	uint64_t startMs_ = 0;  // monotonic
	ref<RefObject> pending_;
};

constexpr const char* kDnsMismatchText = "ip address does not match any of received ones";
