// DiscoverNode: what a discovery run learns of one address: its names, the
// SNMP profile that answered, whether the management port is open, its
// SNMP address, interface, route, ARP and bridge tables, and the device and
// map element that stand for it. Requests still outstanding are held here;
// letting go of one withdraws it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "base/schema/map_types.h"
#include "base/schema/snmp_types.h"

#include "server/discovery/discovery_tables.h"
#include "server/monitor/device_work.h"

// Name preferences of a discovery (NamePreferenceEnum): the order of the
// sources a new device takes its name from; the address when all are empty.
enum NamePreference : uint32_t {
	kNameDnsSnmpNetbios = 0,
	kNameSnmpNetbiosDns = 1,
	kNameDns = 2,
	kNameSnmp = 3,
	kNameNetbios = 4,
	kNameAddress = 5,
};

class DiscoverNode : public RefObject {
public:
	static constexpr size_t kMaxDnsNames = 20;

	DiscoverNode(uint32_t address, uint32_t namePreference) : address(address), namePreference(namePreference) {}
	~DiscoverNode() override;

	// The name, identification, NETBIOS or management request is outstanding.
	bool asking() const { return nameRequest || identification || netbiosRequest || managementRequest; }
	bool readingTables() const { return ipTable || interfaceTable || routeTable; }
	// The name by the node's preference; the address as text when that gives none.
	std::string chosenName() const;
	// The Interface row of ifIndex, or none.
	const SnmpInterface* interfaceRow(uint32_t ifIndex) const;
	// Withdraws every request still outstanding.
	void cancelRequests();

	uint32_t address;  // network order
	uint32_t namePreference;
	ref<RefObject> nameRequest, identification, netbiosRequest, managementRequest;
	ref<RefObject> ipTable, interfaceTable, routeTable, arpTable, bridgeTable;
	std::vector<std::string> dnsNames;  // at most kMaxDnsNames
	std::string snmpName;
	std::string netbiosName;
	std::vector<ref<SnmpIp>> ips;
	std::vector<ref<SnmpInterface>> interfaces;
	std::vector<ref<SnmpRoute>> routes;
	std::vector<ref<SnmpArp>> arps;
	std::vector<ref<SnmpBridgeFdbEntry>> bridgeRows;
	bool managementOpen = false;
	uint32_t snmpProfile = BADID;  // the profile that answered
	ref<DeviceWork> device;
	ref<NetworkMapElement> element;
};

// The rows of an SNMP table read as the row type they are.
template <class Row>
std::vector<ref<Row>> rowsOf(const std::vector<ref<SnmpObject>>& rows)
{
	std::vector<ref<Row>> out;
	out.reserve(rows.size());
	for (const ref<SnmpObject>& row : rows)
		out.emplace_back(static_cast<Row*>(row.get()));
	return out;
}

// Reads table of node through agentId into the node's slot: the slot holds
// the request until then is called (fresh: no recent read may serve).
using NodeRowsDone = std::function<void(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)>;
void readNodeTable(DiscoveryTables& tables, uint32_t agentId, DiscoverNode& node, ref<RefObject> DiscoverNode::*slot,
	DiscoveryTable table, bool fresh, NodeRowsDone then);

// Whether a node of that preference asks for DNS names, SNMP identification, a NETBIOS name.
bool asksDns(uint32_t preference);
bool asksSnmp(uint32_t preference);
bool asksNetbios(uint32_t preference);
