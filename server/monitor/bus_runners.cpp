// The requests of the ICMP, TCP, UDP and DNS probes and how their replies
// decide the result.
#include "server/monitor/bus_runners.h"

#include <algorithm>
#include <chrono>

#include "base/object/registry.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/monitor/monitor_hooks.h"

// Each probe's run builds a message for the path made here, sends it through the hooks and keeps
// the returned handle, because dropping it cancels the request. A null handle means nothing is
// pending, and the runner calls setLocalProblem. Otherwise onReply turns the answer into a report
// of error text, ok flag and time in seconds. ICMP differs in that several tries may be in flight
// at once, so it counts tries and replies before it reports a failure.
std::vector<uint32_t> agentPath(uint32_t agentId, uint32_t service, uint32_t third)
{
	std::vector<uint32_t> path;
	if (agentId != 0 && agentId != BADID)
		path = {SERVER_NUMBER, probebus::kServerForwarder, agentId, service};
	else
		path = {service};
	if (third != BADID)
		path.push_back(third);
	return path;
}

namespace {

zt::message request(const std::vector<uint32_t>& path, uint32_t command)
{
	zt::message msg;
	msg.insert_vector(zt::SYS_TO, path);
	msg.insert(zt::SYS_COMMAND, command);
	return msg;
}

}  // namespace

// --- ICMP ---

void IcmpProbeRunner::run()
{
	// send arms this timer again after each try until icmpRetryCount is reached; a count of 3
	// gives the first try at once and two more, one interval apart.
	retry_.setCallback([this] { send(); });
	send();
}

void IcmpProbeRunner::send()
{
	zt::message msg = request(agentPath(agentId(), probebus::kPingService), probebus::kPingCommand);
	msg.insert(probebus::kPingTarget, zt::Be32{address()});
	msg.insert(probebus::kPingSize, probe().icmpSize);
	msg.insert(probebus::kPingTtl, probe().icmpTtl);
	msg.insert(probebus::kPingTimeout, timeoutMs());
	ref<RefObject> pending = hooks().sendRequest(
		std::move(msg), [this](const zt::message& reply) { onReply(reply); }, 0);
	if (!pending)
		setLocalProblem();
	else
		pending_.push_back(pending);
	sent_++;
	if (sent_ < probe().icmpRetryCount)
		retry_.start(std::chrono::milliseconds(probe().icmpRetryInterval));
}

// The first answer ends the probe; a failure counts only when every try has
// been sent and answered.
void IcmpProbeRunner::onReply(const zt::message& reply)
{
	replies_++;
	// The round-trip time arrives in microseconds: 2500 becomes 0.0025 s.
	double value = reply.get<uint32_t>(probebus::kPingRttUs) / 1000000.0;
	std::string failure = reply.get<std::string>(probebus::kPingFailure);
	bool error = zt::isError(reply);
	if (!error && failure.empty()) {
		// Stopping the timer keeps further tries from going out once one has succeeded.
		retry_.stop();
		report("", true, value);
		return;
	}
	// With a count of 3, two failures while sent_ is 2 report nothing; the third failure reports,
	// with the text of that last reply only.
	if (sent_ >= probe().icmpRetryCount && replies_ == sent_) {
		std::string text = (error ? zt::getErrorText(reply) : "") + failure;
		report(text.empty() ? errorReplyText(reply) : text, false, value);
	}
}

// --- TCP and UDP through the probe agent ---

void AgentProbeRunner::send(uint32_t command, bool tcp)
{
	const Probe& p = probe();
	zt::message msg = request(agentPath(agentId(), probebus::kAgentService), command);
	msg.insert(probebus::kAgentTimeout, timeoutMs());
	msg.insert(probebus::kAgentAddress, zt::Be32{address()});
	msg.insert(probebus::kAgentPort, port());
	if (tcp) {
		msg.insert(probebus::kAgentConnectOnly, p.tcpOnlyConnect);
		msg.insert(probebus::kAgentReceiveFirst, p.tcpFirstReceive);
	}
	// The keys are consecutive, so the order of this list is part of the wire contract. Empty
	// texts are inserted too, and UDP uses the same six fields as TCP.
	uint32_t key = probebus::kAgentSend1;
	for (const std::string* text :
		{&p.tcpSend1, &p.tcpReceive1, &p.tcpSend2, &p.tcpReceive2, &p.tcpSend3, &p.tcpReceive3})
		msg.insert(key++, *text);
	pending_ = hooks().sendRequest(
		std::move(msg), [this, tcp](const zt::message& reply) { onReply(reply, tcp); }, 0);
	if (!pending_)
		setLocalProblem();
}

void AgentProbeRunner::onReply(const zt::message& reply, bool tcp)
{
	bool error = zt::isError(reply);
	double value = reply.get<uint32_t>(probebus::kAgentElapsed) / 1000.0;
	// TCP takes its ok flag from the agent's own received field, whereas for UDP any reply that is
	// not an error counts as ok.
	bool ok = tcp ? reply.get<bool>(probebus::kAgentReceived) : !error;
	report(error ? errorReplyText(reply) : "", ok, value);
}

void TcpProbeRunner::run() { send(probebus::kAgentTcp, true); }

void UdpProbeRunner::run() { send(probebus::kAgentUdp, false); }

// --- DNS: the device is the name server asked ---

void DnsProbeRunner::run()
{
	// The time is measured here, from before the request is built until the reply arrives, so it
	// includes the way over the bus; the other probes take theirs from the reply.
	startMs_ = zt::clock().monotonicMs();
	zt::message msg = request(agentPath(agentId(), probebus::kResolverService), probebus::kResolveNameCommand);
	msg.insert(probebus::kResolveServer, zt::Be32{address()});
	msg.insert(probebus::kResolvePort, port());
	msg.insert(probebus::kResolveName, probe().dnsName);
	pending_ = hooks().sendRequest(
		std::move(msg), [this](const zt::message& reply) { onReply(reply); }, 0);
	if (!pending_)
		setLocalProblem();
}

void DnsProbeRunner::onReply(const zt::message& reply)
{
	double value = double(zt::clock().monotonicMs() - startMs_) / 1000.0;
	if (zt::isError(reply)) {
		report(errorReplyText(reply), false, value);
		return;
	}
	const std::vector<uint32_t>& expected = probe().dnsAddresses;
	// With no expected addresses, any reply that is not an error is a success.
	if (expected.empty()) {
		report("", true, value);
		return;
	}
	std::vector<zt::Be32> received = reply.get<std::vector<zt::Be32>>(probebus::kResolvedAddresses);
	// One common address is enough: expecting A and B and receiving B and C is a match.
	bool match = std::any_of(expected.begin(), expected.end(), [&](uint32_t address) {
		return std::find(received.begin(), received.end(), zt::Be32{address}) != received.end();
	});
	// A mismatch is told by the text alone; the ok flag stays true because the name server did
	// answer.
	report(match ? "" : kDnsMismatchText, true, value);
}
