// BusSnmpSender: a sender that puts the server's SNMP requests on a real
// bus (to talmord's [34]) through a plain client connection, each when the
// test delivers it.
#pragma once

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "tests/server/snmp/queued_sender.h"
#include "tests/support/bus_peer.h"

namespace snmptest {

class BusSnmpSender : public QueuedSender {
public:
	explicit BusSnmpSender(wardex::test::BusPeer& peer) : peer_(peer) { withTimers = false; }

protected:
	std::optional<zt::message> answer(const zt::message& request, uint32_t timeoutMs) override
	{
		zt::message body = request;
		std::vector<uint32_t> to = body.get<std::vector<uint32_t>>(zt::SYS_TO);
		uint32_t command = body.get<uint32_t>(zt::SYS_COMMAND);
		body.remove(zt::SYS_TO);
		body.remove(zt::SYS_COMMAND);
		auto reply = peer_.call(to, command, body, std::chrono::milliseconds(timeoutMs));
		return reply ? *reply : zt::errorMsg(zt::ERR_TIMEOUT, "");
	}

private:
	wardex::test::BusPeer& peer_;
};

}  // namespace snmptest
