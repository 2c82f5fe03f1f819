// Registration of "Snmp Object" (block 33) and its eleven kinds (blocks 34 to
// 44), each field with its id in the type's block, in table order. Every
// field is an ordinary configuration field with its type's default convertor.
#include "base/schema/snmp_types.h"

#include "base/schema/registration.h"

namespace {

// The first field id of an id block.
constexpr uint32_t block(uint32_t b) { return 0x100000 + 1000 * b; }

// Registers one kind below "Snmp Object" and returns its interface, to which the caller adds the
// fields. The factory is a plain new T, so T needs a default constructor, and a fresh row holds
// the initial values written in its class until its columns are read.
template <class T>
ObjectInterface* registerSnmpKind(ObjectBase& reg, const char* name, TypeIndex index)
{
	// The parent is looked up at this moment, so "Snmp Object" has to be in the registry already.
	// The index is used twice, as the kind's own index and as the source of its type number.
	return reg.registerType([] { return new T; }, reg.at(TypeIndex::SnmpObject), typeNumberOf(index), name, index);
}

// Registers the parent type with the fields that the eleven kinds have in common. It has no type
// number, unlike the kinds, which get theirs through registerSnmpKind.
void registerSnmpObject(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new SnmpObject; }, reg.at(TypeIndex::Root), NO_TYPE_NUMBER,
		"Snmp Object", TypeIndex::SnmpObject);
	// block(33) is 1048576 + 33000 = 1081576, so the four fields below take the ids 1081576 to
	// 1081579. A block has room for 1000 ids before it would run into the next type's.
	const uint32_t b = block(33);
	t->addObjectId("agentID", &SnmpObject::agentID, b + 0);
	// Addresses and plain numbers are both uint32_t members, so the compiler does not notice when
	// one is registered as the other. The add method chosen here is what makes the field an
	// address.
	t->addAddress("addr", &SnmpObject::addr, b + 1);
	t->addNumberList("oid", &SnmpObject::oid, b + 2);
	t->addNumber("updateTime", &SnmpObject::updateTime, b + 3);
}

// Registers the interface row: first the columns as read, then, from b + 21 on, the rates computed
// from two readings. The ids run without a gap from b + 0 to b + 31, so a further field would take
// b + 32.
void registerSnmpInterface(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpInterface>(reg, "Snmp Interface", TypeIndex::SnmpInterface);
	const uint32_t b = block(34);
	// Starts as BADID rather than 0, so a row whose index has not been read can be told from one
	// with a real index.
	t->addNumber("ifIndex", &SnmpInterface::ifIndex, b + 0);
	t->addNumber("type", &SnmpInterface::type, b + 1);
	t->addNumber("mtu", &SnmpInterface::mtu, b + 2);
	// Needs 64 bits: a 10 Gbit/s link is 10,000,000,000 bit/s, while a uint32_t ends at
	// 4,294,967,295.
	t->addNumber64("speed", &SnmpInterface::speed, b + 3);
	t->addString("physAddress", &SnmpInterface::physAddress, b + 4);
	// SnmpInterface::isEnabled() compares this field with 1, so a row counts as disabled while the
	// field still has its initial 0.
	t->addNumber("adminStatus", &SnmpInterface::adminStatus, b + 5);
	t->addNumber("operStatus", &SnmpInterface::operStatus, b + 6);
	// Hundredths of a second: a value of 360000 stands for one hour.
	t->addNumber("lastChange", &SnmpInterface::lastChange, b + 7);
	// The octet counters have 32 bits and start again at 0 after 4,294,967,295. At a steady 100
	// Mbit/s, which is 12,500,000 octets per second, that takes about 344 seconds.
	t->addNumber("inOctets", &SnmpInterface::inOctets, b + 8);
	t->addNumber("inUnicastPackets", &SnmpInterface::inUnicastPackets, b + 9);
	t->addNumber("inNonUnicastPackets", &SnmpInterface::inNonUnicastPackets, b + 10);
	t->addNumber("inDiscards", &SnmpInterface::inDiscards, b + 11);
	t->addNumber("inErrors", &SnmpInterface::inErrors, b + 12);
	t->addNumber("inUnknownProtos", &SnmpInterface::inUnknownProtos, b + 13);
	t->addNumber("outOctets", &SnmpInterface::outOctets, b + 14);
	t->addNumber("outUnicastPackets", &SnmpInterface::outUnicastPackets, b + 15);
	t->addNumber("outNonUnicastPackets", &SnmpInterface::outNonUnicastPackets, b + 16);
	t->addNumber("outDiscards", &SnmpInterface::outDiscards, b + 17);
	t->addNumber("outErrors", &SnmpInterface::outErrors, b + 18);
	t->addNumber("outQueueLen", &SnmpInterface::outQueueLen, b + 19);
	t->addNumberList("mediaOid", &SnmpInterface::mediaOid, b + 20);
	// The two octet rates are 64-bit, the packet rates 32-bit. They count octets while speed
	// counts bits, so a rate has to be multiplied by 8 before the two are compared: 125,000,000
	// octets per second fill a 1 Gbit/s link.
	t->addNumber64("inOctetsRate", &SnmpInterface::inOctetsRate, b + 21);
	t->addNumber("inUnicastPacketsRate", &SnmpInterface::inUnicastPacketsRate, b + 22);
	t->addNumber("inNonUnicastPacketsRate", &SnmpInterface::inNonUnicastPacketsRate, b + 23);
	t->addNumber("inDiscardsRate", &SnmpInterface::inDiscardsRate, b + 24);
	t->addNumber("inErrorsRate", &SnmpInterface::inErrorsRate, b + 25);
	t->addNumber("inUnknownProtosRate", &SnmpInterface::inUnknownProtosRate, b + 26);
	t->addNumber64("outOctetsRate", &SnmpInterface::outOctetsRate, b + 27);
	t->addNumber("outUnicastPacketsRate", &SnmpInterface::outUnicastPacketsRate, b + 28);
	t->addNumber("outNonUnicastPacketsRate", &SnmpInterface::outNonUnicastPacketsRate, b + 29);
	t->addNumber("outDiscardsRate", &SnmpInterface::outDiscardsRate, b + 30);
	t->addNumber("outErrorsRate", &SnmpInterface::outErrorsRate, b + 31);
}

// Registers the IP address row. Its ifIndex names the interface row with the same ifIndex, and
// that number means something only within one device.
void registerSnmpIp(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpIp>(reg, "Snmp Ip", TypeIndex::SnmpIp);
	const uint32_t b = block(35);
	t->addAddress("address", &SnmpIp::address, b + 0);
	t->addAddress("netmask", &SnmpIp::netmask, b + 1);
	t->addNumber("ifIndex", &SnmpIp::ifIndex, b + 2);
	t->addAddress("broadcast", &SnmpIp::broadcast, b + 3);
	t->addNumber("reasmMaxSize", &SnmpIp::reasmMaxSize, b + 4);
}

// Registers the routing table row. Addresses, numbers and one OID list are mixed here, and the ids
// follow the lines as they stand.
void registerSnmpRoute(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpRoute>(reg, "Snmp Route", TypeIndex::SnmpRoute);
	const uint32_t b = block(36);
	t->addAddress("dest", &SnmpRoute::dest, b + 0);
	t->addAddress("mask", &SnmpRoute::mask, b + 1);
	t->addNumber("ifIndex", &SnmpRoute::ifIndex, b + 2);
	t->addNumber("metric1", &SnmpRoute::metric1, b + 3);
	t->addNumber("metric2", &SnmpRoute::metric2, b + 4);
	t->addNumber("metric3", &SnmpRoute::metric3, b + 5);
	t->addNumber("metric4", &SnmpRoute::metric4, b + 6);
	t->addAddress("nextHop", &SnmpRoute::nextHop, b + 7);
	t->addNumber("type", &SnmpRoute::type, b + 8);
	t->addNumber("proto", &SnmpRoute::proto, b + 9);
	t->addNumber("age", &SnmpRoute::age, b + 10);
	// The fifth metric comes after age and not beside the other four. Moving it up and renumbering
	// would change the ids of nextHop, type, proto and age.
	t->addNumber("metric5", &SnmpRoute::metric5, b + 11);
	t->addNumberList("info", &SnmpRoute::info, b + 12);
}

// Registers the ARP row, which ties a hardware address, kept as a string, to an IP address on one
// interface.
void registerSnmpArp(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpArp>(reg, "Snmp Arp", TypeIndex::SnmpArp);
	const uint32_t b = block(37);
	t->addNumber("ifIndex", &SnmpArp::ifIndex, b + 0);
	t->addString("physAddress", &SnmpArp::physAddress, b + 1);
	t->addAddress("address", &SnmpArp::address, b + 2);
	t->addNumber("type", &SnmpArp::type, b + 3);
}

void registerSnmpBridgeFdbEntry(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpBridgeFdbEntry>(reg, "Snmp Bridge Fdb Entry",
		TypeIndex::SnmpBridgeFdbEntry);
	const uint32_t b = block(38);
	// A string and not an address field, since a MAC address has six bytes and an address field
	// holds a 32-bit word.
	t->addString("address", &SnmpBridgeFdbEntry::address, b + 0);
	t->addNumber("port", &SnmpBridgeFdbEntry::port, b + 1);
	t->addNumber("status", &SnmpBridgeFdbEntry::status, b + 2);
}

// Registers the storage row. The device counts in allocation units; the two 64-bit byte fields at
// the end hold the same amounts in bytes.
void registerSnmpStorage(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpStorage>(reg, "Snmp Storage", TypeIndex::SnmpStorage);
	const uint32_t b = block(39);
	t->addNumber("idx", &SnmpStorage::idx, b + 0);
	// A number list here, because the type is an OID; the type of an interface or a route is a
	// single number.
	t->addNumberList("type", &SnmpStorage::type, b + 1);
	t->addNumber("allocationUnits", &SnmpStorage::allocationUnits, b + 2);
	t->addNumber("size", &SnmpStorage::size, b + 3);
	t->addNumber("used", &SnmpStorage::used, b + 4);
	t->addNumber("allocationFailures", &SnmpStorage::allocationFailures, b + 5);
	// Size times allocationUnits can pass 32 bits: 2,000,000 units of 4096 bytes are 8,192,000,000
	// bytes.
	t->addNumber64("sizeBytes", &SnmpStorage::sizeBytes, b + 6);
	t->addNumber64("usedBytes", &SnmpStorage::usedBytes, b + 7);
}

// Registers the processor row: an OID for the type and the load in percent.
void registerSnmpCpu(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpCpu>(reg, "Snmp Cpu", TypeIndex::SnmpCpu);
	const uint32_t b = block(40);
	t->addNumberList("type", &SnmpCpu::type, b + 0);
	t->addNumber("load", &SnmpCpu::load, b + 1);
}

// Registers the wireless station row, in which both rates are numbers and the two network
// identifiers are strings.
void registerSnmpWirelessStation(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpWirelessStation>(reg, "Snmp Wireless Station",
		TypeIndex::SnmpWirelessStation);
	const uint32_t b = block(41);
	t->addNumber("idx", &SnmpWirelessStation::idx, b + 0);
	t->addNumber("txRate", &SnmpWirelessStation::txRate, b + 1);
	t->addNumber("rxRate", &SnmpWirelessStation::rxRate, b + 2);
	t->addNumber("strength", &SnmpWirelessStation::strength, b + 3);
	t->addString("ssid", &SnmpWirelessStation::ssid, b + 4);
	t->addString("bssid", &SnmpWirelessStation::bssid, b + 5);
	t->addNumber("freq", &SnmpWirelessStation::freq, b + 6);
}

void registerSnmpRegistrationTableEntry(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpRegistrationTableEntry>(reg, "Snmp Registration Table Entry",
		TypeIndex::SnmpRegistrationTableEntry);
	const uint32_t b = block(42);
	// The six bytes are binary, so a zero byte may stand among them; the length of the string
	// counts, not a terminator.
	t->addString("mac", &SnmpRegistrationTableEntry::mac, b + 0);
	t->addNumber("iface", &SnmpRegistrationTableEntry::iface, b + 1);
	t->addNumber("strength", &SnmpRegistrationTableEntry::strength, b + 2);
	t->addNumber("txBytes", &SnmpRegistrationTableEntry::txBytes, b + 3);
	t->addNumber("rxBytes", &SnmpRegistrationTableEntry::rxBytes, b + 4);
	t->addNumber("txPackets", &SnmpRegistrationTableEntry::txPackets, b + 5);
	t->addNumber("rxPackets", &SnmpRegistrationTableEntry::rxPackets, b + 6);
	t->addNumber("txRate", &SnmpRegistrationTableEntry::txRate, b + 7);
	t->addNumber("rxRate", &SnmpRegistrationTableEntry::rxRate, b + 8);
}

// Registers the queue row. Source and destination are each an address and a mask in the same byte
// order, so the two can be combined bit by bit without conversion.
void registerSnmpQueue(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpQueue>(reg, "Snmp Queue", TypeIndex::SnmpQueue);
	const uint32_t b = block(43);
	t->addAddress("src", &SnmpQueue::src, b + 0);
	t->addAddress("srcMask", &SnmpQueue::srcMask, b + 1);
	t->addAddress("dst", &SnmpQueue::dst, b + 2);
	t->addAddress("dstMask", &SnmpQueue::dstMask, b + 3);
	t->addNumber("iface", &SnmpQueue::iface, b + 4);
	t->addNumber("bytesIn", &SnmpQueue::bytesIn, b + 5);
	t->addNumber("bytesOut", &SnmpQueue::bytesOut, b + 6);
	t->addNumber("packetsIn", &SnmpQueue::packetsIn, b + 7);
	t->addNumber("packetsOut", &SnmpQueue::packetsOut, b + 8);
}

// Registers the DHCP lease row, with the numbers between the two addresses and the four strings.
void registerSnmpDhcpLease(ObjectBase& reg)
{
	ObjectInterface* t = registerSnmpKind<SnmpDhcpLease>(reg, "Snmp Dhcp Lease", TypeIndex::SnmpDhcpLease);
	const uint32_t b = block(44);
	t->addAddress("address", &SnmpDhcpLease::address, b + 0);
	t->addAddress("subnet", &SnmpDhcpLease::subnet, b + 1);
	t->addNumber("range", &SnmpDhcpLease::range, b + 2);
	t->addNumber("type", &SnmpDhcpLease::type, b + 3);
	t->addNumber("timeRemaining", &SnmpDhcpLease::timeRemaining, b + 4);
	t->addNumber("allowedProtocol", &SnmpDhcpLease::allowedProtocol, b + 5);
	t->addNumber("servedProtocol", &SnmpDhcpLease::servedProtocol, b + 6);
	t->addString("physicalAddress", &SnmpDhcpLease::physicalAddress, b + 7);
	t->addString("clientID", &SnmpDhcpLease::clientID, b + 8);
	t->addString("hostName", &SnmpDhcpLease::hostName, b + 9);
	t->addString("domainName", &SnmpDhcpLease::domainName, b + 10);
}

}  // namespace

// Fills the registry with the SNMP types. The parent comes first because registerSnmpKind looks it
// up for each kind. A new kind needs its own TypeIndex, its own id block and a call at the
// matching place in this list.
void registerSnmpTypes(ObjectBase& reg)
{
	// The order is the registry's: each kind's TypeIndex follows the one before.
	registerSnmpObject(reg);
	registerSnmpInterface(reg);
	registerSnmpIp(reg);
	registerSnmpRoute(reg);
	registerSnmpArp(reg);
	registerSnmpBridgeFdbEntry(reg);
	registerSnmpStorage(reg);
	registerSnmpCpu(reg);
	registerSnmpWirelessStation(reg);
	registerSnmpRegistrationTableEntry(reg);
	registerSnmpQueue(reg);
	registerSnmpDhcpLease(reg);
}
