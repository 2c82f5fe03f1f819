// The bus questions a discovery run asks of one address: its DNS name from
// the resolver, its NETBIOS name and whether its management port is open
// from the probe agent, and its SNMP name under every SNMP profile at once.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/object/refobject.h"
#include "base/schema/rule_types.h"
#include "platform/courier/message.h"

class MonitorHooks;

zt::message nameLookup(uint32_t agent, uint32_t address);
zt::message netbiosQuestion(uint32_t agent, uint32_t address);
zt::message managementProbe(uint32_t agent, uint32_t address);
// The SNMP get of sysName.0 under profile.
zt::message sysNameRequest(uint32_t agent, uint32_t address, const SnmpProfile& profile);

// The same question with every SNMP profile at once: the first answer wins
// and the rest are dropped; when all fail, the last failure is delivered
// with profile BADID.
class ProfileTrial : public RefObject {
public:
	using Done = std::function<void(const zt::message& reply, uint32_t profileId)>;
	ProfileTrial(MonitorHooks& hooks, Done done) : hooks_(hooks), done_(std::move(done)) {}

	void ask(const SnmpProfile& profile, zt::message request);
	bool waiting() const { return !requests_.empty(); }

private:
	void answered(const zt::message& reply, uint32_t profileId);

	MonitorHooks& hooks_;
	Done done_;
	std::vector<ref<RefObject>> requests_;
	size_t failures_ = 0;
};
