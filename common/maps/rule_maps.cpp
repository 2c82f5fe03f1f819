// The maps of SNMP profiles, agents, syslog and trap rules, notifications,
// functions and the MIB tree. The engine's and the server core's rules for
// them (start-up defaults, function checks, the notification test) come with
// those layers; here are the unique names and the rules' compiled patterns.
#include <set>

#include "common/maps/map_classes.h"
#include "platform/courier/errors.h"

// Server core: the default profile.
void SnmpProfiles::init() {}

// Server core rule; until it lands stored agents are kept as they are.
zt::message Agents::doAddFromStore(Agent*) { return accept(); }

SyslogRules::SyslogRules() { ordered = true; }

// Server core: the listener follows the configuration's syslog settings.
void SyslogRules::init() {}

zt::message SyslogRules::addTyped(SyslogRule* rule, SyslogRule*)
{
	rule->updateCompiledRegexp();
	return accept();
}

zt::message SyslogRules::setTyped(SyslogRule*, SyslogRule* rule, SyslogRule*)
{
	rule->updateCompiledRegexp();
	return accept();
}

SnmpTrapRules::SnmpTrapRules() { ordered = true; }

Notifications::Notifications() { policies_.set_policy(CMD_TEST, 128); }

// Server core: the notification types.
void Notifications::init() {}

// Server core: command 1 tests a notification; until then every command takes
// the standard way.
zt::message Notifications::handleCmd(const zt::message& request) { return AMsgMap::handleCmd(request); }

zt::message Notifications::doAdd(Notification* notification, Notification*)
{
	return refuseDuplicateName(*this, notification->name, BADID);
}

zt::message Notifications::doSet(Notification*, Notification* notification, Notification*)
{
	return refuseDuplicateName(*this, notification->name, notification->id);
}

// Server core rule (references to the notification): refused until it lands.
zt::message Notifications::doRemove(Notification* notification, Notification* successor)
{
	return ServerMap::doRemove(notification, successor);
}

// Monitoring engine: the built-in functions.
void Functions::init() {}

// The engine's rule; until it lands stored functions are kept as they are.
zt::message Functions::doAddFromStore(Function*) { return accept(); }

// Monitoring engine rules (compile check, unique name, built-ins): refused until they land.
zt::message Functions::doAdd(Function* function, Function* successor) { return ServerMap::doAdd(function, successor); }

zt::message Functions::doSet(Function* savedCopy, Function* function, Function* successor)
{
	return ServerMap::doSet(savedCopy, function, successor);
}

zt::message Functions::doRemove(Function* function, Function* successor)
{
	return ServerMap::doRemove(function, successor);
}

// Monitoring engine: loads the MIB tree.
void MibNodes::init() {}

namespace {

uint32_t searchSubtree(const MibNodes& nodes, uint32_t id, const std::string& name, std::set<uint32_t>& visited)
{
	const MibNode* node = nodes.find(id);
	// A node met twice (a damaged tree with a cycle) counts as no match.
	if (!node || !visited.insert(id).second)
		return BADID;
	if (node->name == name)
		return node->id;
	for (uint32_t child : node->childrenIDs) {
		uint32_t found = searchSubtree(nodes, child, name, visited);
		if (found != BADID)
			return found;
	}
	return BADID;
}

}  // namespace

uint32_t MibNodes::findInSubtree(uint32_t id, const std::string& name) const
{
	std::set<uint32_t> visited;
	return searchSubtree(*this, id, name, visited);
}
