// Name choice, look-ups and table reads of a discovered node.
#include "server/discovery/discover_node.h"

#include "base/convert/address_convertors.h"
#include "server/monitor/device_work.h"

// Decides which name sources are asked, picks a name from what they gave, and reads SNMP tables
// into the node. The three predicates and the switch in chosenName must agree: a source ranked
// there but never asked would stay empty. A filled request slot means an answer is still to come,
// so each table read must end with its slot empty.
DiscoverNode::~DiscoverNode() = default;

bool asksDns(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameDns;
}

bool asksSnmp(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameSnmp;
}

bool asksNetbios(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameNetbios;
}

std::string DiscoverNode::chosenName() const
{
	std::string dns = dnsNames.empty() ? std::string() : dnsNames.front();
	std::vector<const std::string*> order;
	switch (namePreference) {
	case kNameDnsSnmpNetbios:
		order = {&dns, &snmpName, &netbiosName};
		break;
	case kNameSnmpNetbiosDns:
		order = {&snmpName, &netbiosName, &dns};
		break;
	case kNameDns:
		order = {&dns};
		break;
	case kNameSnmp:
		order = {&snmpName};
		break;
	case kNameNetbios:
		order = {&netbiosName};
		break;
	default:
		break;
	}
	// With preference 1, an empty snmpName and netbiosName "PC7", "PC7" wins even over a DNS name;
	// kNameAddress leaves order empty and falls through to the address.
	for (const std::string* name : order)
		if (!name->empty())
			return *name;
	return ipToText(address);
}

const SnmpInterface* DiscoverNode::interfaceRow(uint32_t ifIndex) const
{
	for (const ref<SnmpInterface>& row : interfaces)
		if (row->ifIndex == ifIndex)
			return row.get();
	return nullptr;
}

void DiscoverNode::cancelRequests()
{
	nameRequest = identification = netbiosRequest = managementRequest = nullptr;
	ipTable = interfaceTable = routeTable = arpTable = bridgeTable = nullptr;
}

void readNodeTable(DiscoveryTables& tables, uint32_t agentId, DiscoverNode& node, ref<RefObject> DiscoverNode::*slot,
	DiscoveryTable table, bool fresh, NodeRowsDone then)
{
	// The read may be answered before it returns. The placeholder makes a slot found empty
	// afterwards mean "already answered".
	if (!(node.*slot))
		node.*slot = ref<RefObject>(new RefObject);
	ref<DiscoverNode> keep(&node);
	ref<RefObject> pending = tables.read(table, agentId, node.address, node.snmpProfile, fresh,
		[keep, slot, then = std::move(then)](uint32_t, const std::vector<ref<SnmpObject>>& rows) {
			// Emptied before then runs, so that readingTables no longer counts this table.
			keep.get()->*slot = nullptr;
			then(*keep, rows);
		});
	if (pending && (node.*slot))
		node.*slot = pending;
}
