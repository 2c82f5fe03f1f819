// FakeAgent: an SnmpSender that answers like [34] in front of an agent
// whose objects the test sets, and counts what it was asked. Answers wait
// until the test delivers them, as real ones arrive later on the bus;
// time-outs run on the process clock.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "platform/talmord/snmp_keys.h"
#include "server/snmp/snmp_sender.h"

namespace snmptest {

using Oid = std::vector<uint32_t>;

inline zt::message numberVarbind(const Oid& oid, uint32_t type, uint32_t value)
{
	zt::message v;
	v.insert_vector(talmord::kVarOid, oid);
	v.insert(talmord::kVarType, type);
	v.insert(talmord::kVarNumber, value);
	return v;
}

inline zt::message textVarbind(const Oid& oid, const std::string& text, uint32_t type = talmord::kTagOctetString)
{
	zt::message v;
	v.insert_vector(talmord::kVarOid, oid);
	v.insert(talmord::kVarType, type);
	v.insert(talmord::kVarText, text);
	return v;
}

inline Oid operator+(Oid a, const Oid& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class FakeAgent : public SnmpSender {
public:
	struct Asked : RefObject {
		~Asked() override
		{
			if (owner)
				owner->queue_.erase(std::remove(owner->queue_.begin(), owner->queue_.end(), this), owner->queue_.end());
		}
		FakeAgent* owner = nullptr;
		zt::message request;
		Reply reply;
		std::unique_ptr<zt::Timer> timeout;
	};

	~FakeAgent() override
	{
		for (Asked* a : queue_)
			a->owner = nullptr;
	}

	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override
	{
		requests.push_back(request);
		timeouts.push_back(timeoutMs);
		(request.get<bool>(talmord::kSnmpGetNext) ? getNexts : gets)++;
		ref<Asked> asked(new Asked);
		asked->owner = this;
		asked->request = std::move(request);
		asked->reply = std::move(reply);
		Asked* raw = asked.get();
		if (timeoutMs) {
			asked->timeout = std::make_unique<zt::Timer>([this, raw] {
				Reply callback = raw->reply;
				raw->reply = nullptr;
				queue_.erase(std::remove(queue_.begin(), queue_.end(), raw), queue_.end());
				raw->owner = nullptr;
				if (callback)
					callback(zt::errorMsg(zt::ERR_TIMEOUT, ""));
			});
			asked->timeout->start(std::chrono::milliseconds(timeoutMs));
		}
		queue_.push_back(raw);
		return asked;
	}

	// Answers every request asked so far and every one those answers lead
	// to; false after limit answers (a walk that would not end).
	bool deliverAll(size_t limit = 10000)
	{
		while (!queue_.empty() && limit--) {
			Asked* first = queue_.front();
			queue_.erase(queue_.begin());
			first->owner = nullptr;
			first->timeout.reset();
			Reply callback = first->reply;
			zt::message answer = silent ? zt::message() : answerOf(first->request);
			if (!silent && callback)
				callback(answer);
		}
		return queue_.empty();
	}
	size_t waiting() const { return queue_.size(); }
	void resetCounts()
	{
		gets = getNexts = 0;
		requests.clear();
		timeouts.clear();
	}

	std::map<Oid, zt::message> objects;  // varbinds by OID
	bool silent = false;                 // replies are lost
	int gets = 0;
	int getNexts = 0;
	std::vector<zt::message> requests;
	std::vector<uint32_t> timeouts;

private:
	zt::message answerOf(const zt::message& request) const
	{
		bool next = request.get<bool>(talmord::kSnmpGetNext);
		std::vector<zt::message> varbinds;
		for (const zt::message& asked : request.get<std::vector<zt::message>>(talmord::kSnmpVarbinds)) {
			Oid oid = asked.get<Oid>(talmord::kVarOid);
			if (next) {
				auto it = objects.upper_bound(oid);
				if (it == objects.end())
					return zt::errorMsg(0xfe0001, talmord::kNoSuchOid);
				varbinds.push_back(it->second);
			} else if (auto it = objects.find(oid); it != objects.end()) {
				varbinds.push_back(it->second);
			} else {
				zt::message missing;
				missing.insert_vector(talmord::kVarOid, oid);
				missing.insert(talmord::kVarType, talmord::kTagNull);
				varbinds.push_back(missing);
			}
		}
		zt::message reply;
		reply.insert_vector(talmord::kSnmpVarbinds, varbinds);
		return reply;
	}

	std::vector<Asked*> queue_;
};

}  // namespace snmptest
