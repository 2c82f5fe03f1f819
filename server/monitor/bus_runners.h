// The probe kinds that ask another party on the bus: ICMP echo through the
// router's ping service [22], TCP and UDP send-and-expect through the probe
// agent [104], and a name look-up through the router's resolver [14]. Every
// request goes through MonitorHooks::sendRequest; a runner holds its pending
// requests, so letting go of the runner cancels them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/monitor/probe_runner.h"

// The services the probes ask, by the names the runners use; every number
// is its service's own wire contract.
namespace probebus {
using talmord::kPingFailure;
using talmord::kPingRttUs;
using talmord::kPingService;
using talmord::kPingSize;
using talmord::kPingTarget;
using talmord::kPingTimeout;
using talmord::kPingTtl;
constexpr uint32_t kPingCommand = talmord::kCmdPing;

using talmord::kResolvedAddresses;
using talmord::kResolveName;
using talmord::kResolvePort;
using talmord::kResolverService;
using talmord::kResolveServer;
constexpr uint32_t kResolveNameCommand = talmord::kCmdResolveName;

constexpr uint32_t kAgentService = probeagent::SERVICE_PROBE_AGENT;
constexpr uint32_t kAgentTcp = probeagent::AGENT_CMD_TCP;
constexpr uint32_t kAgentUdp = probeagent::AGENT_CMD_UDP;
constexpr uint32_t kAgentTimeout = probeagent::AGENT_TIMEOUT;
constexpr uint32_t kAgentElapsed = probeagent::AGENT_ELAPSED;
constexpr uint32_t kAgentAddress = probeagent::AGENT_ADDRESS;
constexpr uint32_t kAgentPort = probeagent::AGENT_PORT;
constexpr uint32_t kAgentConnectOnly = probeagent::AGENT_CONNECT_ONLY;
constexpr uint32_t kAgentReceiveFirst = probeagent::AGENT_RECEIVE_FIRST;
constexpr uint32_t kAgentSend1 = probeagent::AGENT_SEND1;  // 7 to 12: send, expect, three times
constexpr uint32_t kAgentReceived = probeagent::AGENT_RECEIVED;
constexpr uint32_t kServerForwarder = 78;  // the server's handler that relays through an agent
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
