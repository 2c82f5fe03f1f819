// BusSnmpSender: an SnmpSender that puts the server's SNMP requests on a
// real bus (to talmord's [34]) through a plain client connection. Requests
// wait until the test delivers them, as replies come in later on the bus.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/snmp/snmp_sender.h"
#include "tests/support/bus_peer.h"

namespace snmptest {

class BusSnmpSender : public SnmpSender {
public:
	explicit BusSnmpSender(wardex::test::BusPeer& peer) : peer_(peer) {}
	~BusSnmpSender() override
	{
		for (Asked* a : queue_)
			a->owner = nullptr;
	}

	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override
	{
		sent++;
		ref<Asked> asked(new Asked);
		asked->owner = this;
		asked->request = std::move(request);
		asked->reply = std::move(reply);
		asked->timeoutMs = timeoutMs;
		queue_.push_back(asked.get());
		return asked;
	}

	// Sends each waiting request in turn and hands its reply over, until no
	// request waits; false after limit requests.
	bool deliverAll(size_t limit = 5000)
	{
		while (!queue_.empty() && limit--) {
			Asked* first = queue_.front();
			queue_.erase(queue_.begin());
			first->owner = nullptr;
			zt::message body = first->request;
			std::vector<uint32_t> to = body.get<std::vector<uint32_t>>(zt::SYS_TO);
			uint32_t command = body.get<uint32_t>(zt::SYS_COMMAND);
			body.remove(zt::SYS_TO);
			body.remove(zt::SYS_COMMAND);
			auto answer = peer_.call(to, command, body, std::chrono::milliseconds(first->timeoutMs));
			Reply callback = first->reply;
			if (callback)
				callback(answer ? *answer : zt::errorMsg(zt::ERR_TIMEOUT, ""));
		}
		return queue_.empty();
	}

	int sent = 0;

private:
	struct Asked : RefObject {
		~Asked() override
		{
			if (owner)
				owner->queue_.erase(std::remove(owner->queue_.begin(), owner->queue_.end(), this), owner->queue_.end());
		}
		BusSnmpSender* owner = nullptr;
		zt::message request;
		Reply reply;
		uint32_t timeoutMs = 0;
	};

	wardex::test::BusPeer& peer_;
	std::vector<Asked*> queue_;
};

}  // namespace snmptest
