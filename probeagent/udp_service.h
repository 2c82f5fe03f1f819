// The agent's one shared UDP socket: NETBIOS node-status queries with their
// table of waiting requests by transaction id, and one-off datagrams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/courier/allocator.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/udp_socket.h"
#include "probeagent/netbios.h"
#include "probeagent/probe_request.h"
#include "probeagent/request_text.h"

namespace probeagent {

class UdpService;

// A NETBIOS query waiting for its answer (command 3).
class NetbiosRequest : public ProbeRequest {
public:
	NetbiosRequest(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, UdpService& service);
	~NetbiosRequest() override;
	// Sends the query to AGENT_ADDRESS; fails the request when it cannot.
	void start(const AgentFields& fields);

	uint32_t targetBe() const { return targetBe_; }

	// Answers with the names the queried host gave.
	void succeedWith(std::string uniqueName, std::string groupName);

protected:
	void release() override;
	void addResult(zt::FlatWriter& reply) override;

private:
	UdpService& service_;
	std::string uniqueName_;  // of the answer, set just before it goes
	std::string groupName_;
	uint32_t transactionId_ = zt::BADID;  // BADID while it holds none
	uint32_t targetBe_;                   // queried IPv4 address, network order
};

class UdpService {
public:
	static constexpr uint32_t kLastTransactionId = 65000;

	// netbiosPort: where queries go and answers must come from (137; tests
	// without the right to bind it use another).
	explicit UdpService(zt::ThinRunner& runner, uint16_t netbiosPort = kNetbiosPort);
	// Opens the socket; false (logged) when it cannot, and queries and
	// datagrams then fail at sending.
	bool start();

	// Sends payload to addressBe:port as one datagram: "" when it left, else
	// the failure text (a payload too long for a datagram: EMSGSIZE).
	std::string sendDatagram(std::string_view payload, uint32_t addressBe, uint16_t port);

	uint16_t localPort() const { return socket_.localPort(); }
	size_t waitingQueries() const { return waiting_.size(); }

private:
	friend class NetbiosRequest;
	// Takes an id and sends the query: "" on success, else the failure text.
	std::string query(NetbiosRequest& request, uint32_t* transactionId);
	void forget(uint32_t transactionId);
	void onDatagram(const zt::Datagram& datagram);

	zt::UdpSocket socket_;
	uint16_t netbiosPort_;
	zt::Allocator ids_{0, kLastTransactionId};
	std::unordered_map<uint32_t, NetbiosRequest*> waiting_;  // by transaction id
};

}  // namespace probeagent
