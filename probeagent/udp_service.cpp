// NETBIOS queries and datagrams from the agent's shared UDP socket.
#include "probeagent/udp_service.h"

#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

// Matches NETBIOS answers to the requests that wait for them, over one shared socket. A request's
// start() has the service take an id, send the query and enter the request in waiting_; an
// incoming datagram is parsed, looked up by its id and checked against the queried host before
// succeedWith() ends the request. The table holds plain pointers, so a request must leave it
// through release() before it is gone.
NetbiosRequest::NetbiosRequest(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields, UdpService& service)
	: ProbeRequest(host, std::move(route), fields), service_(service), targetBe_(fields.addressBe(AGENT_ADDRESS))
{
}

void NetbiosRequest::succeedWith(std::string uniqueName, std::string groupName)
{
	// Stored before succeed(), because addResult() reads both names when the reply is built.
	uniqueName_ = std::move(uniqueName);
	groupName_ = std::move(groupName);
	succeed();
}

void NetbiosRequest::addResult(zt::FlatWriter& reply)
{
	reply.string(AGENT_GROUP_NAME, groupName_);
	reply.string(zt::OBJ_NAME, uniqueName_);
}

NetbiosRequest::~NetbiosRequest() { release(); }

void NetbiosRequest::start(const AgentFields&)
{
	std::string problem = service_.query(*this, &transactionId_);
	if (!problem.empty())
		fail(problem);
}

// May run more than once: resetting the id to BADID keeps a second call, such as the destructor's,
// from freeing an id that another request may hold by then.
void NetbiosRequest::release()
{
	if (transactionId_ == zt::BADID)
		return;
	service_.forget(transactionId_);
	transactionId_ = zt::BADID;
}

UdpService::UdpService(zt::ThinRunner& runner, uint16_t netbiosPort) : socket_(&runner), netbiosPort_(netbiosPort) {}

bool UdpService::start()
{
	if (!socket_.open())
		return false;
	socket_.setReceiveCallback([this](const zt::Datagram& d) { onDatagram(d); });
	return true;
}

std::string UdpService::sendDatagram(std::string_view payload, uint32_t addressBe, uint16_t port)
{
	std::string error;
	socket_.sendTo(payload, addressBe, port, &error);
	return error;
}

std::string UdpService::query(NetbiosRequest& request, uint32_t* transactionId)
{
	uint32_t id = ids_.allocate();
	if (id == zt::BADID)
		return "too many requests";
	std::string error;
	// Ids end at 65000, below the 65535 that 16 bits hold, so the cast loses nothing.
	if (!socket_.sendTo(netbiosQuery(uint16_t(id)), request.targetBe(), netbiosPort_, &error)) {
		// *transactionId is still unset here, so the request's release() does not free this id
		// again.
		ids_.free(id);
		return error;
	}
	*transactionId = id;
	waiting_[id] = &request;
	return {};
}

void UdpService::forget(uint32_t transactionId)
{
	waiting_.erase(transactionId);
	ids_.free(transactionId);
}

void UdpService::onDatagram(const zt::Datagram& d)
{
	NetbiosParse parsed = parseNetbiosReply(d.data);
	if (!parsed.answer) {
		if (!parsed.problem.empty())
			zt::logWarning({}, parsed.problem);
		return;
	}
	// An answer that comes after its request released the id finds no entry and is dropped.
	auto it = waiting_.find(parsed.answer->transactionId);
	if (it == waiting_.end()) {
		zt::logDebug({}, "Netbios: unknown id " + std::to_string(parsed.answer->transactionId));
		return;
	}
	NetbiosRequest* request = it->second;
	// Only the queried host may answer: anyone else on the network could
	// otherwise put names in its mouth by guessing a transaction id.
	if (d.fromBe != request->targetBe() || d.fromPort != netbiosPort_) {
		zt::logDebug({},
			"NETBIOS: answer from " + zt::IPv4::fromBe32(d.fromBe).toString() + ":" + std::to_string(d.fromPort) +
				" ignored, the query went to " + zt::IPv4::fromBe32(request->targetBe()).toString() + ":" +
				std::to_string(netbiosPort_));
		return;
	}
	request->succeedWith(std::move(parsed.answer->uniqueName), std::move(parsed.answer->groupName));
}

}  // namespace probeagent
