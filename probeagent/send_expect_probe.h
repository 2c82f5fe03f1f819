// TCP and UDP send-and-expect probes (commands 1 and 2): the shared stage
// driving in SendExpectProbe, the transports in TcpProbe and UdpProbe.
#pragma once

#include <string>
#include <string_view>

#include "platform/kitbag/udp_socket.h"
#include "probeagent/expect_stages.h"
#include "probeagent/probe_request.h"
#include "probeagent/tcp_connection.h"

namespace probeagent {

class SendExpectProbe : public ProbeRequest {
public:
	SendExpectProbe(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, PatternCache& patterns)
		: ProbeRequest(host, std::move(route), fields), patterns_(patterns)
	{
	}
	// Reads the script of the request (its fields) and opens the transport; a
	// bad pattern fails at once.
	void start(const AgentFields& fields);

protected:
	// Opens the transport towards AGENT_ADDRESS : AGENT_PORT.
	virtual void openTransport(uint32_t addressBe, uint16_t port) = 0;
	virtual void transmit(std::string_view data) = 0;
	virtual bool connectOnly(const AgentFields&) const { return false; }
	virtual bool sendsFirst(const AgentFields&) const { return true; }
	// What arrived (nothing: the connection came up): next stage, finish or fail.
	void advance(std::string_view data);

	ExpectStages stages_;

private:
	PatternCache& patterns_;
};

class TcpProbe : public SendExpectProbe {
public:
	TcpProbe(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, PatternCache& patterns);
	~TcpProbe() override;

protected:
	void openTransport(uint32_t addressBe, uint16_t port) override;
	void transmit(std::string_view data) override { connection_.queueSend(data); }
	bool connectOnly(const AgentFields& fields) const override;
	bool sendsFirst(const AgentFields& fields) const override;
	void release() override { connection_.close(); }
	// AGENT_RECEIVED once the connection has come up.
	void addResult(zt::FlatWriter& reply) override;

private:
	TcpConnection connection_;
	bool received_ = false;
};

class UdpProbe : public SendExpectProbe {
public:
	UdpProbe(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, PatternCache& patterns);
	~UdpProbe() override;

protected:
	void openTransport(uint32_t addressBe, uint16_t port) override;
	// A text the socket cannot send (too long for a datagram) fails the probe.
	void transmit(std::string_view data) override;
	void release() override { socket_.close(); }

private:
	zt::UdpSocket socket_;
};

}  // namespace probeagent
