// The maps of SNMP profiles, agents, syslog and trap rules, notifications,
// remote actions, functions and the MIB tree.
#pragma once

#include <cstdint>
#include <string>

#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/map_table.h"

using SnmpProfiles = RuledMap<SnmpProfile>;
using Agents = RuledMap<Agent>;
using SnmpTrapRules = RuledMap<SnmpTrapRule>;
using RemoteActions = RuledMap<RemoteAction>;
using Functions = RuledMap<Function>;
using MibModules = RuledMap<MibModule>;

using Notifications = RuledMap<Notification>;

// Keeps each rule's compiled pattern in line with regexp/regexpSet, and
// refuses an add or set whose pattern does not compile, with the reason.
class SyslogRules : public RuledMap<SyslogRule> {
public:
	zt::message onLoad(SyslogRule* rule) override;
	zt::message onAdd(SyslogRule* rule, SyslogRule* successor) override;
	zt::message onSet(SyslogRule* savedCopy, SyslogRule* rule, SyslogRule* successor) override;

	// The UDP port the syslog listener is bound to (0: none), kept in line with the configuration.
	uint32_t listenerPort = 0;
	ref<RefObject> listener;

private:
	zt::message compilePattern(SyslogRule* rule) const;
};

class MibNodes : public RuledMap<MibNode> {
public:
	// The id of the first node named exactly name below node id, depth first; BADID for none.
	uint32_t findInSubtree(uint32_t id, const std::string& name) const;
};
