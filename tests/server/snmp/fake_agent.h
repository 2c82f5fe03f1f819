// FakeAgent: a sender that answers like [34] in front of an agent whose
// objects the test sets, and counts what it was asked; and the varbinds and
// profiles the SNMP tests build.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_walk_limits.h"
#include "tests/server/snmp/agent_values.h"
#include "tests/server/snmp/queued_sender.h"

namespace snmptest {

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

inline zt::message addressVarbind(const Oid& oid, uint32_t hostOrder)
{
	zt::message v;
	v.insert_vector(talmord::kVarOid, oid);
	v.insert(talmord::kVarType, uint32_t(talmord::kTagIpAddress));
	v.insert(talmord::kVarAddress, zt::Be32{htonl(hostOrder)});
	return v;
}

// The default bounds of a walk but one.
inline SnmpWalkLimits limitsWith(size_t SnmpWalkLimits::*bound, size_t value)
{
	SnmpWalkLimits limits;
	limits.*bound = value;
	return limits;
}

// One profile for every id (the built-in defaults unless the test changes
// them), and agent 0.
class FixedProfiles : public SnmpProfileSource {
public:
	uint32_t configuredAgent() const override { return 0; }
	ref<SnmpProfile> profile(uint32_t) const override { return fixed; }
	ref<SnmpProfile> fixed{new SnmpProfile};
};

class FakeAgent : public QueuedSender {
public:
	std::map<Oid, zt::message> objects;  // varbinds by OID
	bool silent = false;                 // replies are lost
	size_t maxVarbinds = SIZE_MAX;       // a request asking more is refused as too big
	bool stuck = false;                  // every get-next answers the first object
	bool versionOne = false;             // a get of a missing object fails as a whole
	int gets = 0;
	int getNexts = 0;

	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override
	{
		(request.get<bool>(talmord::kSnmpGetNext) ? getNexts : gets)++;
		return QueuedSender::send(std::move(request), std::move(reply), timeoutMs);
	}
	void resetCounts()
	{
		gets = getNexts = 0;
		requests.clear();
		timeouts.clear();
	}

protected:
	std::optional<zt::message> answer(const zt::message& request, uint32_t) override
	{
		if (silent)
			return std::nullopt;
		bool next = request.get<bool>(talmord::kSnmpGetNext);
		std::vector<zt::message> varbinds;
		std::vector<zt::message> askedOids = request.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
		if (askedOids.size() > maxVarbinds)
			return zt::failedMsg("(tooBig) Response message would have been too large.");
		for (const zt::message& asked : askedOids) {
			Oid oid = asked.get<Oid>(talmord::kVarOid);
			if (next) {
				auto it = stuck ? objects.begin() : objects.upper_bound(oid);
				if (it == objects.end())
					return zt::errorMsg(0xfe0001, talmord::kNoSuchOid);
				varbinds.push_back(it->second);
			} else if (auto it = objects.find(oid); it != objects.end()) {
				varbinds.push_back(it->second);
			} else if (versionOne) {
				return zt::errorMsg(0xfe0001, talmord::kNoSuchOid);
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
};

}  // namespace snmptest
