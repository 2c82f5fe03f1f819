// Per-address discovery: the questions asked of each address (names from
// DNS, SNMP and NETBIOS, the management port) and then its SNMP tables.
#include <arpa/inet.h>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "base/schema/rule_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/discovery/black_list.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/run_maps.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/snmp/snmp_request.h"

namespace {

// Takes one address from being handed in to having its tables read. discoverFurther makes a
// DiscoverNode and sends the questions the name preference asks for, plus the management probe;
// each reply stores its result, clears its slot and calls requestTables. That method goes on only
// when node.asking() is false, then reads three tables through readTable. The node's slots thus
// carry the state of the sequence: a slot is filled while its question or table is open. The
// callbacks hold a ref to the node, which keeps it alive until they are dropped.
const Oid kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

zt::message nameLookup(uint32_t agent, uint32_t address)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, agentPath(agent, probebus::kResolverService));
	m.insert(zt::SYS_COMMAND, talmord::kCmdResolveAddress);
	m.insert(talmord::kResolveAddress, zt::Be32{address});
	return m;
}

zt::message agentQuestion(uint32_t agent, uint32_t command, uint32_t address)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, agentPath(agent, probebus::kAgentService));
	m.insert(zt::SYS_COMMAND, command);
	m.insert(probebus::kAgentAddress, zt::Be32{address});
	return m;
}

zt::message managementProbe(uint32_t agent, uint32_t address)
{
	zt::message m = agentQuestion(agent, probebus::kAgentTcp, address);
	m.insert(probebus::kAgentPort, talmord::kManagementPort);
	m.insert(probebus::kAgentConnectOnly, true);
	m.insert(probebus::kAgentReceiveFirst, true);
	return m;
}

// The same question with every SNMP profile at once: the first answer wins
// and the rest are dropped; when all fail, the last failure is delivered
// with profile BADID.
class ProfileTrial : public RefObject {
public:
	using Done = std::function<void(const zt::message& reply, uint32_t profileId)>;
	ProfileTrial(MonitorHooks& hooks, Done done) : hooks_(hooks), done_(std::move(done)) {}

	void ask(const SnmpProfile& profile, zt::message request)
	{
		uint32_t profileId = profile.id;
		ref<RefObject> pending = hooks_.sendRequest(
			std::move(request), [this, profileId](const zt::message& reply) { answered(reply, profileId); },
			snmpBackstopMs(profile));
		// An empty result is not kept, as answered compares the failures with the size of this
		// list.
		if (pending)
			requests_.push_back(pending);
	}
	bool waiting() const { return !requests_.empty(); }

private:
	void answered(const zt::message& reply, uint32_t profileId)
	{
		// The callback clears the node's identification, which may be the last other reference to
		// this trial.
		ref<ProfileTrial> keep(this);
		// A success passes at once, uncounted. Of four failures, the first three are below the
		// size 4 and return; the fourth is delivered.
		if (zt::isError(reply) && ++failures_ < requests_.size())
			return;
		Done done = std::move(done_);
		done_ = nullptr;
		requests_.clear();
		if (done)
			done(reply, zt::isError(reply) ? BADID : profileId);
	}

	MonitorHooks& hooks_;
	Done done_;
	std::vector<ref<RefObject>> requests_;
	size_t failures_ = 0;
};

}  // namespace

void DiscoverInfoWork::discoverFurther(uint32_t address)
{
	zt::logInfo({}, objectPrefix(this) + "discover further " + ipToText(htonl(address)));
	// Held in host order, while examined_ is keyed in network order. The address is entered before
	// the black list is looked at, so a black-listed one handed in again stops here.
	if (!processed_.insert(address).second)
		return;
	if (blackListWatch_ && infos && infos->blackLists().holds(blackListWatch_->listId(), htonl(address))) {
		zt::logInfo({}, objectPrefix(this) + "skip black ip: " + ipToText(htonl(address)));
		return;
	}
	ref<DiscoverNode> node(new DiscoverNode(htonl(address), namePreference));
	examined_[node->address] = node;
	uint32_t agent = agentId();
	DiscoverNode* n = node.get();
	// Each answer first lets go of its request, then looks whether the tables are due.
	if (asksDns(namePreference))
		n->nameRequest = monitorOf(infos).sendRequest(
			nameLookup(agent, n->address),
			[this, node](const zt::message& reply) {
				node->nameRequest = nullptr;
				if (!zt::isError(reply)) {
					node->dnsNames = reply.get<std::vector<std::string>>(talmord::kResolvedNames);
					if (node->dnsNames.size() > DiscoverNode::kMaxDnsNames)
						node->dnsNames.resize(DiscoverNode::kMaxDnsNames);
				}
				requestTables(*node);
			},
			0);
	if (asksSnmp(namePreference))
		identify(*n);
	if (asksNetbios(namePreference))
		n->netbiosRequest = monitorOf(infos).sendRequest(
			agentQuestion(agent, probeagent::AGENT_CMD_NETBIOS, n->address),
			[this, node](const zt::message& reply) {
				node->netbiosRequest = nullptr;
				node->netbiosName = zt::isError(reply) ? std::string() : reply.get<std::string>(zt::OBJ_NAME);
				requestTables(*node);
			},
			0);
	n->managementRequest = monitorOf(infos).sendRequest(
		managementProbe(agent, n->address),
		[this, node](const zt::message& reply) {
			node->managementRequest = nullptr;
			// A reply that is no error but lacks the field counts as open, by the default true.
			node->managementOpen = !zt::isError(reply) && reply.get<bool>(probebus::kAgentReceived, true);
			requestTables(*node);
		},
		0);
	// If no question is pending, no reply will come to start the tables, so this call does;
	// otherwise it returns at once.
	requestTables(*n);
}

void DiscoverInfoWork::identify(DiscoverNode& node)
{
	AMsgMap* profiles = runMap(infos, TypeIndex::SnmpProfile);
	// The trial's callback holds the node and the node holds the trial. That cycle ends when the
	// trial is answered or cancelRequests clears identification.
	ref<DiscoverNode> keep(&node);
	ref<ProfileTrial> trial(
		new ProfileTrial(monitorOf(infos), [this, keep](const zt::message& reply, uint32_t profileId) {
			keep->identification = nullptr;
			auto varbinds = reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
			// An answer without varbinds is treated like a failure: the name and profile stay as
			// they were, and the tables are still asked for.
			if (!zt::isError(reply) && !varbinds.empty()) {
				keep->snmpName = varbinds.front().get<std::string>(talmord::kVarText);
				keep->snmpProfile = profileId;
			}
			requestTables(*keep);
		}));
	for (BaseObject* o = profiles ? profiles->next(nullptr) : nullptr; o; o = profiles->next(o)) {
		const auto* profile = static_cast<const SnmpProfile*>(o);
		if (profile->version == BADID)
			continue;
		trial->ask(*profile, snmpRequest(agentId(), node.address, *profile, false, {kSysName}));
	}
	// With no profile map or no usable profile nothing is waiting; the slot then stays empty and
	// does not hold up the tables.
	if (trial->waiting())
		node.identification = trial;
}

void DiscoverInfoWork::requestTables(DiscoverNode& node)
{
	if (node.asking())
		return;
	zt::logInfo({}, objectPrefix(this) + "discover further snmp " + ipToText(node.address));
	// Runs after each of the three tables, not just the last, so addNewDevice can be called three
	// times for one node.
	auto then = [this](DiscoverNode& n, const std::vector<ref<SnmpObject>>&) { addNewDevice(n); };
	// All three are marked first: a table served at once must not find the others unasked.
	ref<RefObject> asked(new RefObject);
	node.ipTable = node.interfaceTable = node.routeTable = asked;
	readTable(node, &DiscoverNode::ipTable, DiscoveryTable::Ip, false, [then](DiscoverNode& n, const auto& rows) {
		n.ips = rowsOf<SnmpIp>(rows);
		then(n, rows);
	});
	readTable(node, &DiscoverNode::interfaceTable, DiscoveryTable::Interface, false,
		[then](DiscoverNode& n, const auto& rows) {
			n.interfaces = rowsOf<SnmpInterface>(rows);
			then(n, rows);
		});
	readTable(node, &DiscoverNode::routeTable, DiscoveryTable::Route, false, [then](DiscoverNode& n, const auto& rows) {
		n.routes = rowsOf<SnmpRoute>(rows);
		then(n, rows);
	});
}

void DiscoverInfoWork::readTable(DiscoverNode& node, ref<RefObject> DiscoverNode::*slot, DiscoveryTable table,
	bool fresh, std::function<void(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)> then)
{
	// The placeholder marks the table as being read before the request exists, since the rows may
	// come within read itself.
	if (!(node.*slot))
		node.*slot = ref<RefObject>(new RefObject);
	ref<DiscoverNode> keep(&node);
	ref<RefObject> pending = infos->tables().read(table, agentId(), node.address, node.snmpProfile, fresh,
		[keep, slot, then](uint32_t, const std::vector<ref<SnmpObject>>& rows) {
			// Cleared before then runs, so that then sees this table as finished.
			keep.get()->*slot = nullptr;
			then(*keep, rows);
		});
	// An empty slot here means the rows came within read; storing pending would make the node look
	// busy with no reply left to come.
	if (pending && (node.*slot))
		node.*slot = pending;
}

void DiscoverInfoWork::cancelRequests(DiscoverNode& node)
{
	// Only this node's references are let go. discoverHop relies on that when it clears a copy
	// while the router's own node keeps its requests.
	node.nameRequest = node.identification = node.netbiosRequest = node.managementRequest = nullptr;
	node.ipTable = node.interfaceTable = node.routeTable = node.arpTable = node.bridgeTable = nullptr;
}
