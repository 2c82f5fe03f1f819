// The table of every SNMP row type: base OID, index parts and value columns,
// written as data so that they read against the MIBs they come from.
#include "common/maps/snmp_maps.h"

#include <initializer_list>

namespace {

// One index part as plain data. All three members need a value in each entry: a fixedLength left
// out of the braces would become 0, not kNoFixedLength, because the default argument of
// addIndexPart does not apply here.
struct IndexEntry {
	uint32_t kind;
	const char* field;
	// A number here, such as the 6 of the MAC in kRegistrationTable, means the index carries that
	// many octets with no length component before them. Integer parts take kNoFixedLength.
	uint32_t fixedLength;
};

// One value column as plain data. Entries must stand in strictly ascending column order, since
// addColumn asserts it; gaps are fine, as in kRegistrationTable, which starts at 3.
struct ColumnEntry {
	uint32_t column;
	uint32_t kind;
	// Must be the registry name of a field of the row type that is paired with this layout in the
	// constructors below. It is only text, so the compiler does not catch a misspelling.
	const char* field;
};

// Everything fillTable needs for one table. The layouts hold vectors and are built during static
// initialization, so a map must not be constructed by a static initializer of another source file,
// which could run before them.
struct TableLayout {
	std::vector<uint32_t> baseOid;
	// Empty where no index part is described, as in kInterfaces, which reads ifIndex as column 1
	// instead. kWirelessStations takes idx from here, as its columns start at 2.
	std::vector<IndexEntry> index;
	std::vector<ColumnEntry> columns;
};

// The MIB-2 arc 1.3.6.1.2.1 followed by rest.
std::vector<uint32_t> mib2(std::initializer_list<uint32_t> rest)
{
	// The result ends at the table's entry arc, so a column number follows it directly: mib2({2,
	// 2, 1}) gives 1.3.6.1.2.1.2.2.1, and inOctets is that plus .10.
	std::vector<uint32_t> oid = {1, 3, 6, 1, 2, 1};
	oid.insert(oid.end(), rest);
	return oid;
}

// The maker's arc 1.3.6.1.4.1.<enterprise> followed by rest.
std::vector<uint32_t> maker(std::initializer_list<uint32_t> rest)
{
	// For example, maker({1, 1, 1, 2, 1}) gives 1.3.6.1.4.1.58347.1.1.1.2.1 for the registration
	// table.
	std::vector<uint32_t> oid = {1, 3, 6, 1, 4, 1, kMakerEnterpriseNumber};
	oid.insert(oid.end(), rest);
	return oid;
}

// Copies a layout into a map's description, once per map, from its constructor. The base OID is
// replaced but index parts and columns are appended, so a second call would double the index parts
// and trip the order assertion of addColumn.
void fillTable(SnmpTableDesc& desc, const TableLayout& layout)
{
	desc.setBaseOid(layout.baseOid);
	// The order is that of the index arcs: for a registration row the six MAC octets come before
	// the interface number.
	for (const IndexEntry& part : layout.index)
		desc.addIndexPart(part.kind, part.field, part.fixedLength);
	for (const ColumnEntry& column : layout.columns)
		desc.addColumn(column.column, column.kind, column.field);
}

// IF-MIB ifTable
const TableLayout kInterfaces = {mib2({2, 2, 1}), {},
	{
		{1, SNMP_INTEGER, "ifIndex"},
		{2, SNMP_OCTET_STRING, "sys-name"},
		{3, SNMP_INTEGER, "type"},
		{4, SNMP_INTEGER, "mtu"},
		// A 32-bit gauge into the 64-bit field: the high half stays 0.
		{5, SNMP_GAUGE32, "speed"},
		{6, SNMP_OCTET_STRING, "physAddress"},
		{7, SNMP_INTEGER, "adminStatus"},
		{8, SNMP_INTEGER, "operStatus"},
		{9, SNMP_TIME_TICKS, "lastChange"},
		{10, SNMP_COUNTER32, "inOctets"},
		{11, SNMP_COUNTER32, "inUnicastPackets"},
		{12, SNMP_COUNTER32, "inNonUnicastPackets"},
		{13, SNMP_COUNTER32, "inDiscards"},
		{14, SNMP_COUNTER32, "inErrors"},
		{15, SNMP_COUNTER32, "inUnknownProtos"},
		{16, SNMP_COUNTER32, "outOctets"},
		{17, SNMP_COUNTER32, "outUnicastPackets"},
		{18, SNMP_COUNTER32, "outNonUnicastPackets"},
		{19, SNMP_COUNTER32, "outDiscards"},
		{20, SNMP_COUNTER32, "outErrors"},
		{21, SNMP_GAUGE32, "outQueueLen"},
		{22, SNMP_OID, "mediaOid"},
	}};

// IP-MIB ipAddrTable
const TableLayout kIps = {mib2({4, 20, 1}), {},
	{
		{1, SNMP_IP_ADDRESS, "address"},
		{2, SNMP_INTEGER, "ifIndex"},
		{3, SNMP_IP_ADDRESS, "netmask"},
		// The broadcast bit arrives as an integer and is kept as it is.
		{4, SNMP_INTEGER, "broadcast"},
		{5, SNMP_INTEGER, "reasmMaxSize"},
	}};

// RFC1213-MIB ipRouteTable
const TableLayout kRoutes = {mib2({4, 21, 1}), {},
	{
		{1, SNMP_IP_ADDRESS, "dest"},
		{2, SNMP_INTEGER, "ifIndex"},
		{3, SNMP_INTEGER, "metric1"},
		{4, SNMP_INTEGER, "metric2"},
		{5, SNMP_INTEGER, "metric3"},
		{6, SNMP_INTEGER, "metric4"},
		{7, SNMP_IP_ADDRESS, "nextHop"},
		{8, SNMP_INTEGER, "type"},
		{9, SNMP_INTEGER, "proto"},
		{10, SNMP_INTEGER, "age"},
		{11, SNMP_IP_ADDRESS, "mask"},
		{12, SNMP_INTEGER, "metric5"},
		{13, SNMP_OID, "info"},
	}};

// IP-MIB ipNetToMediaTable
const TableLayout kArps = {mib2({4, 22, 1}), {},
	{
		{1, SNMP_INTEGER, "ifIndex"},
		{2, SNMP_OCTET_STRING, "physAddress"},
		{3, SNMP_IP_ADDRESS, "address"},
		{4, SNMP_INTEGER, "type"},
	}};

// BRIDGE-MIB dot1dTpFdbTable
const TableLayout kBridgeFdb = {mib2({17, 4, 3, 1}), {},
	{
		{1, SNMP_OCTET_STRING, "address"},
		{2, SNMP_INTEGER, "port"},
		{3, SNMP_INTEGER, "status"},
	}};

// HOST-RESOURCES-MIB hrStorageTable
const TableLayout kStorages = {mib2({25, 2, 3, 1}), {},
	{
		{1, SNMP_INTEGER, "idx"},
		{2, SNMP_OID, "type"},
		{3, SNMP_OCTET_STRING, "sys-name"},
		{4, SNMP_INTEGER, "allocationUnits"},
		{5, SNMP_INTEGER, "size"},
		{6, SNMP_INTEGER, "used"},
		{7, SNMP_COUNTER32, "allocationFailures"},
	}};

// HOST-RESOURCES-MIB hrProcessorTable
const TableLayout kCpus = {mib2({25, 3, 3, 1}), {},
	{
		{1, SNMP_OID, "type"},
		{2, SNMP_INTEGER, "load"},
	}};

// The maker's wireless station table, indexed by station number.
const TableLayout kWirelessStations = {maker({1, 1, 1, 1, 1}),
	{
		{SNMP_INTEGER, "idx", kNoFixedLength},
	},
	{
		{2, SNMP_GAUGE32, "txRate"},
		{3, SNMP_GAUGE32, "rxRate"},
		{4, SNMP_INTEGER, "strength"},
		{5, SNMP_OCTET_STRING, "ssid"},
		{6, SNMP_OCTET_STRING, "bssid"},
		{7, SNMP_INTEGER, "freq"},
	}};

// The maker's registration table, indexed by the client's six MAC octets and
// the interface number.
const TableLayout kRegistrationTable = {maker({1, 1, 1, 2, 1}),
	{
		{SNMP_OCTET_STRING, "mac", 6},
		{SNMP_INTEGER, "iface", kNoFixedLength},
	},
	{
		{3, SNMP_INTEGER, "strength"},
		{4, SNMP_COUNTER32, "txBytes"},
		{5, SNMP_COUNTER32, "rxBytes"},
		{6, SNMP_COUNTER32, "txPackets"},
		{7, SNMP_COUNTER32, "rxPackets"},
		{8, SNMP_GAUGE32, "txRate"},
		{9, SNMP_GAUGE32, "rxRate"},
	}};

// The maker's simple queue table.
const TableLayout kQueues = {maker({1, 1, 2, 1, 1}), {},
	{
		{2, SNMP_OCTET_STRING, "sys-name"},
		{3, SNMP_IP_ADDRESS, "src"},
		{4, SNMP_IP_ADDRESS, "srcMask"},
		{5, SNMP_IP_ADDRESS, "dst"},
		{6, SNMP_IP_ADDRESS, "dstMask"},
		{7, SNMP_INTEGER, "iface"},
		{8, SNMP_COUNTER32, "bytesIn"},
		{9, SNMP_COUNTER32, "bytesOut"},
		{10, SNMP_COUNTER32, "packetsIn"},
		{11, SNMP_COUNTER32, "packetsOut"},
	}};

// The DHCP lease table of the maker's routers.
const TableLayout kDhcpLeases = {mib2({9999, 1, 1, 6, 4, 1}), {},
	{
		{1, SNMP_IP_ADDRESS, "address"},
		{2, SNMP_IP_ADDRESS, "subnet"},
		{3, SNMP_IP_ADDRESS, "range"},
		{4, SNMP_INTEGER, "type"},
		{5, SNMP_GAUGE32, "timeRemaining"},
		{6, SNMP_INTEGER, "allowedProtocol"},
		{7, SNMP_INTEGER, "servedProtocol"},
		{8, SNMP_OCTET_STRING, "physicalAddress"},
		{9, SNMP_OCTET_STRING, "clientID"},
		{10, SNMP_OCTET_STRING, "hostName"},
		{11, SNMP_OCTET_STRING, "domainName"},
	}};

}  // namespace

void SrvSnmpStorage::rowCompleted()
{
	// Widened before multiplying: 4096-byte units times 2000000 make 8192000000, where a 32-bit
	// product would wrap to 3897032704.
	sizeBytes = uint64_t(allocationUnits) * size;
	usedBytes = uint64_t(allocationUnits) * used;
}

SnmpInterfaces::SnmpInterfaces()
{
	// Only this map sets its mask here; the other ten constructors leave the inherited one.
	notifyMask = MASK_READ | MASK_DELTA;
	fillTable(*this, kInterfaces);
}

// In these constructors the SnmpTableDesc base is already complete, and the functions fillTable
// calls on it are not virtual, so filling it here is well defined. Each line is the only link
// between a row type and its layout.
SnmpIps::SnmpIps() { fillTable(*this, kIps); }
SnmpRoutes::SnmpRoutes() { fillTable(*this, kRoutes); }
SnmpArps::SnmpArps() { fillTable(*this, kArps); }
SnmpBridgeFdbEntrys::SnmpBridgeFdbEntrys() { fillTable(*this, kBridgeFdb); }
SnmpStorages::SnmpStorages() { fillTable(*this, kStorages); }
SnmpCpus::SnmpCpus() { fillTable(*this, kCpus); }
SnmpWirelessStations::SnmpWirelessStations() { fillTable(*this, kWirelessStations); }
SnmpRegistrationTableEntrys::SnmpRegistrationTableEntrys() { fillTable(*this, kRegistrationTable); }
SnmpQueues::SnmpQueues() { fillTable(*this, kQueues); }
SnmpDhcpLeases::SnmpDhcpLeases() { fillTable(*this, kDhcpLeases); }
