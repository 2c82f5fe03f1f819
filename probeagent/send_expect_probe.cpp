// Running TCP and UDP send-and-expect probes.
#include "probeagent/send_expect_probe.h"

#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

void SendExpectProbe::start(const AgentFields& fields)
{
	std::string problem = stages_.load(fields, connectOnly(fields), patterns_);
	if (!problem.empty()) {
		fail(problem);
		return;
	}
	openTransport(fields.addressBe(AGENT_ADDRESS), uint16_t(fields.number(AGENT_PORT)));
	// The first text leaves once the transport is up.
	if (sendsFirst(fields) && !stages_.firstSend().empty() && !finished())
		transmit(stages_.firstSend());
}

void SendExpectProbe::advance(std::string_view data)
{
	if (finished())
		return;
	ExpectStages::Step step = stages_.feed(data);
	if (!step.send.empty())
		transmit(step.send);
	switch (step.outcome) {
	case ExpectStages::Step::Outcome::Wait:
		break;
	case ExpectStages::Step::Outcome::Finish:
		succeed();
		break;
	case ExpectStages::Step::Outcome::Fail:
		fail(step.failure);
		break;
	}
}

TcpProbe::TcpProbe(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, PatternCache& patterns)
	: SendExpectProbe(host, std::move(route), fields, patterns), connection_(host.runner())
{
}

TcpProbe::~TcpProbe() { release(); }

bool TcpProbe::connectOnly(const AgentFields& fields) const { return fields.flag(AGENT_CONNECT_ONLY); }

bool TcpProbe::sendsFirst(const AgentFields& fields) const { return !fields.flag(AGENT_RECEIVE_FIRST); }

void TcpProbe::openTransport(uint32_t addressBe, uint16_t port)
{
	connection_.setCallbacks(
		[this](std::string_view data) {
			received_ = true;
			advance(data);
		},
		[this](const std::string& text) {
			if (!finished())
				fail(text);
		});
	// A probe time-out no longer than the connect limit ends a slow connect
	// first (armed earlier, it fires first even at the same moment): the
	// connection then needs no timer of its own.
	connection_.open(addressBe, port, !endsWithin(TcpConnection::kConnectTimeout));
}

void TcpProbe::addResult(zt::FlatWriter& reply)
{
	if (received_)
		reply.boolean(AGENT_RECEIVED, true);
}

UdpProbe::UdpProbe(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, PatternCache& patterns)
	: SendExpectProbe(host, std::move(route), fields, patterns), socket_(&host.runner())
{
}

UdpProbe::~UdpProbe() { release(); }

void UdpProbe::transmit(std::string_view data)
{
	// Without a socket (its failure is logged) the probe ends by its time-out.
	std::string error;
	if (socket_.isOpen() && !socket_.send(data, &error))
		fail(error);
}

void UdpProbe::openTransport(uint32_t addressBe, uint16_t port)
{
	// A socket that cannot open or connect is logged; the probe then ends by
	// its time-out.
	if (!socket_.openTo(addressBe, port))
		return;
	socket_.setReceiveCallback([this](const zt::Datagram& d) { advance(d.data); });
}

}  // namespace probeagent
