// Registration of "Talmor Object" (block 55) and its thirteen kinds, and the
// fields the kinds derive after loading. The kinds' keys are the routers' own
// message keys (hence not in number order); those of the router tables that
// talmord serves too (interfaces, addresses, the MAC table, and the four flags
// any row may carry) are named by the tables' wire contract.
#include "base/schema/talmor_types.h"

#include <cstdio>

#include "base/object/check.h"
#include "base/schema/registration.h"
#include "platform/courier/lstream.h"
#include "platform/wire/router_tables_wire.h"

namespace {

using namespace talmord;
// Short names for the four row flags of the wire contract. The kinds below share them, so
// disabled, for instance, has the same key in a package, an interface and a route.
constexpr uint32_t kDynamic = kRowDynamic;
constexpr uint32_t kInvalid = kRowInvalid;
constexpr uint32_t kComment = kRowComment;
constexpr uint32_t kDisabled = kRowDisabled;

// The one key of the server's own among the kinds' fields: block 58, number 7.
constexpr uint32_t kSpeedBps = 0x100000 + 1000 * 58 + 7;

// Registers one kind below "Talmor Object" and returns its interface for the caller to fill. The
// parent is fetched from the registry during the call and so must be there before. Unlike the SNMP
// kinds, these get no type number.
template <class T>
ObjectInterface* registerTalmorKind(ObjectBase& reg, const char* name, TypeIndex index)
{
	return reg.registerType([] { return new T; }, reg.at(TypeIndex::TalmorObject), NO_TYPE_NUMBER, name, index);
}

// Registers the parent type, whose two fields are object ids and are common to the thirteen kinds.
void registerTalmorObject(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new TalmorObject; }, reg.at(TypeIndex::Root), NO_TYPE_NUMBER,
		"Talmor Object", TypeIndex::TalmorObject);
	// 0x10d6d8 is 0x100000 + 55000, the first id of block 55, and oid takes the next one. These
	// ids lie far above the small message keys used by the kinds, so parent and kind fields do not
	// collide.
	t->addObjectId("deviceID", &TalmorObject::deviceID, 0x10d6d8);
	t->addObjectId("oid", &TalmorObject::oid, 0x10d6d9);
}

// Registers the file row. The name goes into the member inherited from BaseObject, and
// TalmorFile::loaded() then cuts it down to the part after the last slash.
void registerTalmorFile(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorFile>(reg, "Talmor File", TypeIndex::TalmorFile);
	t->addString("name", &BaseObject::name, 0x1);
	t->addNumber("size", &TalmorFile::size, 0x2);
	t->addNumber("type", &TalmorFile::type, 0x3);
	t->addNumber("time", &TalmorFile::time, 0x4);
	t->addNumber("container", &TalmorFile::container, 0x5);
}

// Registers the package row. Keys are kept as the router numbers them, gaps included: there is no
// field for key 0x4.
void registerTalmorPackage(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorPackage>(reg, "Talmor Package", TypeIndex::TalmorPackage);
	t->addString("name", &BaseObject::name, 0x1);
	t->addBool("disabled", &TalmorPackage::disabled, kDisabled);
	t->addString("version", &TalmorPackage::version, 0x2);
	t->addNumber("build", &TalmorPackage::build, 0x3);
	t->addNumber("verID", &TalmorPackage::verID, 0x5);
	t->addNumber("bundle", &TalmorPackage::bundle, 0x6);
	t->addNumber("scheduled", &TalmorPackage::scheduled, 0x7);
}

// Registers the interface row. Keys with a name come from the wire contract; the ones written as
// numbers are used directly, and speedBps has a key outside the message's range because it is
// derived here.
void registerTalmorInterface(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorInterface>(reg, "Talmor Interface", TypeIndex::TalmorInterface);
	t->addString("name", &BaseObject::name, kIfName);
	t->addNumber("type", &TalmorInterface::type, kIfType);
	t->addNumber("mtu", &TalmorInterface::mtu, kIfMtu);
	t->addBool("disabled", &TalmorInterface::disabled, kDisabled);
	t->addBool("running", &TalmorInterface::running, kIfRunning);
	t->addBool("dynamic", &TalmorInterface::dynamic, kDynamic);
	t->addString("comment", &TalmorInterface::comment, kComment);
	// A code and not a speed: TalmorInterface::loaded() turns the codes it knows into bits per
	// second and puts the result into speedBps.
	t->addNumber("rate", &TalmorInterface::rate, 0x44e);
	t->addNumber64("speedBps", &TalmorInterface::speedBps, kSpeedBps);
	// Raw bytes, not text, so the value may hold zero bytes.
	t->addRaw("hwaddr", &TalmorInterface::hwaddr, kIfHardware);
	t->addNumber64("inOctets", &TalmorInterface::inOctets, kIfInOctets);
	t->addNumber64("outOctets", &TalmorInterface::outOctets, kIfOutOctets);
	t->addNumber64("inPackets", &TalmorInterface::inPackets, kIfInPackets);
	t->addNumber64("outPackets", &TalmorInterface::outPackets, kIfOutPackets);
	t->addNumber("inDiscards", &TalmorInterface::inDiscards, kIfInDiscards);
	t->addNumber("outDiscards", &TalmorInterface::outDiscards, kIfOutDiscards);
	t->addNumber("inErrors", &TalmorInterface::inErrors, kIfInErrors);
	t->addNumber("outErrors", &TalmorInterface::outErrors, kIfOutErrors);
	t->addNumber("answRxP", &TalmorInterface::answRxP, 0x100cb);
	t->addNumber("answTxP", &TalmorInterface::answTxP, 0x100cd);
	t->addNumber64("answRxB", &TalmorInterface::answRxB, 0x100d3);
	t->addNumber64("answTxB", &TalmorInterface::answTxB, 0x100d4);
}

// Registers the traffic row. Keys have a meaning only within their kind: 0x2 is answTime here, but
// size in a file and version in a package.
void registerTalmorTraffic(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorTraffic>(reg, "Talmor Traffic", TypeIndex::TalmorTraffic);
	t->addNumber64("inOctets", &TalmorTraffic::inOctets, 0x34);
	t->addNumber64("outOctets", &TalmorTraffic::outOctets, 0x35);
	t->addNumber64("inPackets", &TalmorTraffic::inPackets, 0x36);
	t->addNumber64("outPackets", &TalmorTraffic::outPackets, 0x37);
	t->addNumber("inDiscards", &TalmorTraffic::inDiscards, 0x30);
	t->addNumber("outDiscards", &TalmorTraffic::outDiscards, 0x31);
	t->addNumber("inErrors", &TalmorTraffic::inErrors, 0x32);
	t->addNumber("outErrors", &TalmorTraffic::outErrors, 0x33);
	t->addNumber("answTime", &TalmorTraffic::answTime, 0x2);
	t->addNumber("answRxP", &TalmorTraffic::answRxP, 0x3);
	// A plain number in this kind, whereas the interface row registers its fields answRxB and
	// answTxB as 64-bit numbers.
	t->addNumber("answRxB", &TalmorTraffic::answRxB, 0x4);
	t->addNumber("answTxP", &TalmorTraffic::answTxP, 0x5);
	t->addNumber("answTxB", &TalmorTraffic::answTxB, 0x6);
}

// Registers the IP address row. TalmorIp::loaded() completes it by computing prefix and broad when
// they are 0 after loading.
void registerTalmorIp(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorIp>(reg, "Talmor Ip", TypeIndex::TalmorIp);
	// Two address fields under the router's keys 1 and 3; no range field goes with them.
	t->addRangeHalvesOnly("address", &TalmorIp::address, kAddrAddress, kAddrNetwork);
	// A value of 0 counts as not given and is replaced in TalmorIp::loaded(); any other value
	// stays as it came. The same holds for broad below.
	t->addAddress("prefix", &TalmorIp::prefix, kAddrNetmask);
	t->addAddress("broad", &TalmorIp::broad, kAddrBroadcast);
	// Two separate fields with separate keys: device uses the wire contract's interface key,
	// configuredDevice the key 0xa.
	t->addNumber("device", &TalmorIp::device, kAddrInterface);
	t->addNumber("configuredDevice", &TalmorIp::configuredDevice, 0xa);
	t->addBool("disabled", &TalmorIp::disabled, kDisabled);
	t->addBool("dynamic", &TalmorIp::dynamic, kDynamic);
	t->addBool("invalid", &TalmorIp::invalid, kInvalid);
	t->addString("comment", &TalmorIp::comment, kComment);
}

// Registers the resources row, made of plain numbers and strings. The keys rise but leave gaps, so
// the next key cannot be found by counting lines.
void registerTalmorResources(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorResources>(reg, "Talmor Resources", TypeIndex::TalmorResources);
	t->addNumber("uptime", &TalmorResources::uptime, 0x1);
	t->addNumber("memTotal", &TalmorResources::memTotal, 0x2);
	t->addNumber("memFree", &TalmorResources::memFree, 0x3);
	t->addString("cpuType", &TalmorResources::cpuType, 0x4);
	t->addNumber("cpuFreq", &TalmorResources::cpuFreq, 0x5);
	t->addNumber("cpuLoad", &TalmorResources::cpuLoad, 0x9);
	t->addNumber("hddSpaceTotal", &TalmorResources::hddSpaceTotal, 0xa);
	t->addNumber("hddSpaceFree", &TalmorResources::hddSpaceFree, 0xb);
	t->addString("version", &TalmorResources::version, 0x16);
	t->addString("boardName", &TalmorResources::boardName, 0x19);
	t->addString("archName", &TalmorResources::archName, 0x1a);
}

// Registers one traffic flow. The totals totalBytes and totalPackets are not among the fields:
// TalmorTorch::loaded() adds them up, and TalmorTorch::copyFrom() has to carry them over by hand.
void registerTalmorTorch(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorTorch>(reg, "Talmor Torch", TypeIndex::TalmorTorch);
	t->addNumber("ethProto", &TalmorTorch::ethProto, 0x8);
	t->addNumber("ipProto", &TalmorTorch::ipProto, 0x9);
	t->addNumber("vlan", &TalmorTorch::vlan, 0xc);
	t->addAddress("src", &TalmorTorch::src, 0x2);
	t->addAddress("dst", &TalmorTorch::dst, 0x5);
	t->addNumber("sport", &TalmorTorch::sport, 0xa);
	t->addNumber("dport", &TalmorTorch::dport, 0xb);
	t->addNumber("dscp", &TalmorTorch::dscp, 0x16);
	t->addNumber("cpu", &TalmorTorch::cpu, 0x17);
	t->addNumber("txBytes", &TalmorTorch::txBytes, 0xe);
	t->addNumber("rxBytes", &TalmorTorch::rxBytes, 0xf);
	t->addNumber("txPackets", &TalmorTorch::txPackets, 0x10);
	t->addNumber("rxPackets", &TalmorTorch::rxPackets, 0x11);
}

// Registers the neighbor row. No field is registered for name, since TalmorNeighbor::loaded()
// builds it from mac.
void registerTalmorNeighbor(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorNeighbor>(reg, "Talmor Neighbor", TypeIndex::TalmorNeighbor);
	t->addAddress("ip", &TalmorNeighbor::ip, 0x1);
	// Six bytes are expected; with another length the neighbor gets a placeholder name.
	t->addRaw("mac", &TalmorNeighbor::mac, 0x2);
	t->addNumber("age", &TalmorNeighbor::age, 0x3);
	t->addNumber("dev", &TalmorNeighbor::dev, 0x4);
	t->addNumber("unpack", &TalmorNeighbor::unpack, 0x5);
	t->addString("identity", &TalmorNeighbor::identity, 0x6);
	t->addString("version", &TalmorNeighbor::version, 0x7);
	t->addString("platform", &TalmorNeighbor::platform, 0x8);
	t->addNumber("maxAgr", &TalmorNeighbor::maxAgr, 0x9);
	t->addNumber("uptime", &TalmorNeighbor::uptime, 0xa);
}

// Registers the wireless registration row, the longest of the kinds. The lines are grouped by
// subject and the keys jump back and forth, so check a new key against the whole list before using
// it.
void registerTalmorWirelessRegistration(ObjectBase& reg)
{
	using W = TalmorWirelessRegistration;
	ObjectInterface* t = registerTalmorKind<W>(reg, "Talmor Wireless Registration",
		TypeIndex::TalmorWirelessRegistration);
	t->addRaw("addr", &W::addr, 0x1);
	t->addNumber("iface", &W::iface, 0x2);
	t->addString("radioName", &W::radioName, 0x21);
	t->addBool("ap", &W::ap, 0x6e);
	t->addBool("wds", &W::wds, 0x6f);
	t->addNumber("rxLimit", &W::rxLimit, 0x4b);
	t->addNumber("txLimit", &W::txLimit, 0x4c);
	// The two rates are strings here, unlike the numeric rates of the SNMP station row. Note the
	// keys: rxRate has 0x8 and txRate 0x9, the reverse of the order of these lines.
	t->addString("txRate", &W::txRate, 0x9);
	t->addString("rxRate", &W::rxRate, 0x8);
	// In this group the rx keys are the tx keys plus 10, for example 0x3d (61) for rxBytes and
	// 0x33 (51) for txBytes. The packed counters further down do not follow this pattern.
	t->addNumber("rxBytes", &W::rxBytes, 0x3d);
	t->addNumber("rxPackets", &W::rxPackets, 0x3c);
	t->addNumber("txBytes", &W::txBytes, 0x33);
	t->addNumber("txPackets", &W::txPackets, 0x32);
	t->addNumber("rxFrames", &W::rxFrames, 0x3e);
	t->addNumber("rxFrameBytes", &W::rxFrameBytes, 0x3f);
	t->addNumber("txFrames", &W::txFrames, 0x34);
	t->addNumber("txFrameBytes", &W::txFrameBytes, 0x35);
	t->addNumber("rxHwFrames", &W::rxHwFrames, 0x40);
	t->addNumber("rxHwFrameBytes", &W::rxHwFrameBytes, 0x41);
	t->addNumber("txHwFrames", &W::txHwFrames, 0x36);
	t->addNumber("txHwFrameBytes", &W::txHwFrameBytes, 0x37);
	t->addNumber("rxPacked", &W::rxPacked, 0x12);
	t->addNumber("rxPackedBytes", &W::rxPackedBytes, 0x11);
	t->addNumber("txPacked", &W::txPacked, 0x10);
	t->addNumber("txPackedBytes", &W::txPackedBytes, 0xf);
	t->addNumber("uptime", &W::uptime, 0xa);
	t->addNumber("lastActivity", &W::lastActivity, 0xc);
	t->addNumber("signal", &W::signal, 0x7);
	t->addNumber("signalToNoise", &W::signalToNoise, 0x4e);
	t->addNumber("txSignal", &W::txSignal, 0x28);
	t->addNumber("ackTimeout", &W::ackTimeout, 0xd);
	t->addNumber("distance", &W::distance, 0xe);
	t->addNumber("txCCQ", &W::txCCQ, 0x46);
	t->addNumber("rxCCQ", &W::rxCCQ, 0x47);
	// A list of numbers under one key, beside the single values signal and txSignal.
	t->addNumberList("signalStrengths", &W::signalStrengths, 0x4a);
	t->addBool("compression", &W::compression, 0x70);
	t->addBool("tovrin", &W::tovrin, 0x1f);
	t->addNumber("framingMode", &W::framingMode, 0x2a);
	t->addNumber("framingLimit", &W::framingLimit, 0x2b);
	t->addNumber("frameSize", &W::frameSize, 0x48);
	t->addString("talmorVersion", &W::talmorVersion, 0x22);
	t->addAddress("lastIP", &W::lastIP, 0x29);
	t->addString("comment", &W::comment, kComment);
}

// Registers the simple queue row: flags, what the queue matches, its limits, and then its counters
// and current rates for out, in and total.
void registerTalmorSimpleQueue(ObjectBase& reg)
{
	using Q = TalmorSimpleQueue;
	ObjectInterface* t = registerTalmorKind<Q>(reg, "Talmor Simple Queue", TypeIndex::TalmorSimpleQueue);
	t->addBool("disabled", &Q::disabled, kDisabled);
	t->addBool("invalid", &Q::invalid, kInvalid);
	t->addBool("dynamic", &Q::dynamic, kDynamic);
	t->addString("comment", &Q::comment, kComment);
	t->addString("name", &BaseObject::name, 0x2);
	// Registered as a plain number, not as an object id like the parent type's deviceID and oid.
	t->addNumber("parentID", &Q::parentID, 0x1);
	t->addStringList("flows", &Q::flows, 0xc);
	t->addNumber("direction", &Q::direction, 0xd);
	t->addNumber("priority", &Q::priority, 0x36);
	// One member holds both halves: key 0x65 fills the first and key 0x67 the second.
	t->addRangeHalvesOnly("dst", &Q::dst, 0x65, 0x67);
	// A plain number list that the router carries as an address array.
	t->addAddressList("srcs", &Q::srcs, 0x69, PROP_U32_LIST);
	t->addNumber("dev", &Q::dev, 0x68);
	// The limit keys have no common step: the out pair is 0x32 and 0x3c, ten apart, while the in
	// and total pairs are neighbours, 0x46 with 0x47 and 0x50 with 0x51.
	t->addNumber("limitOut", &Q::limitOut, 0x32);
	t->addNumber("limitOutMax", &Q::limitOutMax, 0x3c);
	t->addNumber("limitIn", &Q::limitIn, 0x46);
	t->addNumber("limitInMax", &Q::limitInMax, 0x47);
	t->addNumber("limitTotal", &Q::limitTotal, 0x50);
	t->addNumber("limitTotalMax", &Q::limitTotalMax, 0x51);
	// The counter keys follow a pattern: out starts at 200, in at 300 and total at 400. Within
	// each group bytes are at +0, packets at +1, bps at +4 and pps at +5. So ppsIn is 300 + 5 =
	// 305, written 0x131. Of these, the byte counters alone are 64-bit.
	t->addNumber64("bytesOut", &Q::bytesOut, 0xc8);
	t->addNumber64("bytesIn", &Q::bytesIn, 0x12c);
	t->addNumber64("bytesTotal", &Q::bytesTotal, 0x190);
	t->addNumber("packetsOut", &Q::packetsOut, 0xc9);
	t->addNumber("packetsIn", &Q::packetsIn, 0x12d);
	t->addNumber("packetsTotal", &Q::packetsTotal, 0x191);
	t->addNumber("bpsOut", &Q::bpsOut, 0xcc);
	t->addNumber("bpsIn", &Q::bpsIn, 0x130);
	t->addNumber("bpsTotal", &Q::bpsTotal, 0x194);
	t->addNumber("ppsOut", &Q::ppsOut, 0xcd);
	t->addNumber("ppsIn", &Q::ppsIn, 0x131);
	t->addNumber("ppsTotal", &Q::ppsTotal, 0x195);
}

// Registers the ARP row. Its three data fields use the MAC table keys of the wire contract, and
// its flags the shared row keys.
void registerTalmorArp(ObjectBase& reg)
{
	ObjectInterface* t = registerTalmorKind<TalmorArp>(reg, "Talmor Arp", TypeIndex::TalmorArp);
	t->addBool("disabled", &TalmorArp::disabled, kDisabled);
	t->addBool("invalid", &TalmorArp::invalid, kInvalid);
	t->addBool("dynamic", &TalmorArp::dynamic, kDynamic);
	t->addAddress("ip", &TalmorArp::ip, kMacAddress);
	t->addRaw("mac", &TalmorArp::mac, kMacHardware);
	t->addNumber("dev", &TalmorArp::dev, kMacInterface);
}

// Registers the route row. Four values have a companion flag whose key is the value's own key plus
// 1000.
void registerTalmorRoute(ObjectBase& reg)
{
	using R = TalmorRoute;
	ObjectInterface* t = registerTalmorKind<R>(reg, "Talmor Route", TypeIndex::TalmorRoute);
	t->addBool("disabled", &R::disabled, kDisabled);
	t->addBool("dynamic", &R::dynamic, kDynamic);
	t->addRangeHalvesOnly("dst", &R::dst, 0x1, 0x2);
	t->addAddress("prefSrc", &R::prefSrc, 0x3);
	// prefSrc has key 3, so its flag has 1003, which is 0x3eb. In the same way distance (8) goes
	// with 0x3f0 (1008), checkGw (17) with 0x3f9 (1017) and routingMark (19) with 0x3fb (1019).
	t->addBool("prefSrcSet", &R::prefSrcSet, 0x3eb);
	// A plain number list that the router carries as an address array.
	t->addAddressList("gw", &R::gw, 0x4, PROP_U32_LIST);
	// A list like gw, but of plain numbers on the wire as well, so it needs no special type.
	t->addNumberList("devs", &R::devs, 0x5);
	t->addNumber("type", &R::type, 0x7);
	t->addNumber("distance", &R::distance, 0x8);
	t->addBool("distanceSet", &R::distanceSet, 0x3f0);
	t->addBool("active", &R::active, 0xe);
	t->addNumber("scope", &R::scope, 0xf);
	t->addNumber("targetScope", &R::targetScope, 0x10);
	t->addNumber("checkGw", &R::checkGw, 0x11);
	t->addBool("checkGwSet", &R::checkGwSet, 0x3f9);
	t->addNumber("table", &R::table, 0x12);
	t->addString("routingMark", &R::routingMark, 0x13);
	t->addBool("routingMarkSet", &R::routingMarkSet, 0x3fb);
}

// Registers the DHCP lease row. The lease's own hwaddr and ip are kept apart from the active ones,
// which have keys of their own from 0x6c on.
void registerTalmorDhcpLease(ObjectBase& reg)
{
	using L = TalmorDhcpLease;
	ObjectInterface* t = registerTalmorKind<L>(reg, "Talmor Dhcp Lease", TypeIndex::TalmorDhcpLease);
	t->addBool("disabled", &L::disabled, kDisabled);
	t->addBool("dynamic", &L::dynamic, kDynamic);
	t->addString("comment", &L::comment, kComment);
	t->addRaw("hwaddr", &L::hwaddr, 0x64);
	t->addAddress("ip", &L::ip, 0x65);
	// An address that the router carries as a plain u32.
	t->addNumber("server", &L::server, 0x79, PROP_IP);
	t->addNumber("expireTime", &L::expireTime, 0x67);
	t->addNumber("state", &L::state, 0x68);
	t->addString("activeClientID", &L::activeClientID, 0x6c);
	t->addAddress("activeIp", &L::activeIp, 0x6f);
	t->addRaw("activeHwaddr", &L::activeHwaddr, 0x70);
	t->addString("activeHostName", &L::activeHostName, 0x73);
	t->addRaw("activeSrcMac", &L::activeSrcMac, 0x74);
}

}  // namespace

// Fills the registry with the Talmor types. The parent must come first, since registerTalmorKind
// looks it up for each kind. A new kind needs a TypeIndex and a call at the matching place here.
void registerTalmorTypes(ObjectBase& reg)
{
	// The order is the registry's: each kind's TypeIndex follows the one before.
	registerTalmorObject(reg);
	registerTalmorFile(reg);
	registerTalmorPackage(reg);
	registerTalmorInterface(reg);
	registerTalmorTraffic(reg);
	registerTalmorIp(reg);
	registerTalmorResources(reg);
	registerTalmorTorch(reg);
	registerTalmorNeighbor(reg);
	registerTalmorWirelessRegistration(reg);
	registerTalmorSimpleQueue(reg);
	registerTalmorArp(reg);
	registerTalmorRoute(reg);
	registerTalmorDhcpLease(reg);
}

// --- fields derived after loading ---

void TalmorFile::loaded(uint32_t mask)
{
	(void)mask;
	// Searches from the end, so "flash/logs/a.txt" becomes "a.txt". A name without a slash stays
	// as it is, which also makes a second run harmless; a name ending in a slash becomes empty.
	size_t slash = name.rfind('/');
	if (slash != std::string::npos)
		name.erase(0, slash + 1);
}

// Derives speedBps from the rate code. The mask is ignored, so the speed is set again on each
// call, whichever fields were loaded.
void TalmorInterface::loaded(uint32_t mask)
{
	(void)mask;
	// The codes are not consecutive: 1, 2 and 3 stand for 10 Mbit/s, 100 Mbit/s and 1 Gbit/s, and
	// 6 for 10 Gbit/s, which no longer fits into 32 bits.
	switch (rate) {
	case 1:
		speedBps = 10'000'000ull;
		break;
	case 2:
		speedBps = 100'000'000ull;
		break;
	case 3:
		speedBps = 1'000'000'000ull;
		break;
	case 6:
		speedBps = 10'000'000'000ull;
		break;
	default:
		break;  // a rate code without a known speed keeps the last one
	}
}

void TalmorIp::loaded(uint32_t mask)
{
	(void)mask;
	// Bitwise on network-order words: the byte order does not matter.
	if (prefix == 0)
		prefix = address.first & address.second;
	if (broad == 0)
		broad = address.first | ~address.second;
}

// Computes the two totals, which have no field of their own, and gives a flow without an id the id
// 0. Several flows can therefore share that id, so it does not tell them apart.
void TalmorTorch::loaded(uint32_t mask)
{
	(void)mask;
	totalBytes = txBytes + rxBytes;
	totalPackets = txPackets + rxPackets;
	// Flows arrive without an id of their own: they get 0, and the line shows
	// where one did.
	if (id == BADID) {
		// Logged before the assignment, while the object still has BADID as its id.
		zt::logDebug({}, objectPrefix(this) + "seconfig 0");
		id = 0;
	}
}

// Extends the base copy by the totals, because they are not registered as fields and loaded() does
// not run as part of this method.
void TalmorTorch::copyFrom(const BaseObject& other)
{
	BaseObject::copyFrom(other);
	// The cast gives null when the other object is not a TalmorTorch; the totals here then keep
	// their values.
	if (auto* torch = dynamic_cast<const TalmorTorch*>(&other)) {
		totalBytes = torch->totalBytes;
		totalPackets = torch->totalPackets;
	}
}

// Builds the display name from the six bytes of mac, overwriting whatever name held before.
void TalmorNeighbor::loaded(uint32_t mask)
{
	(void)mask;
	// This check has to come first, as the code below reads mac[0] to mac[5]. An empty mac also
	// ends here, and the placeholder is as long as a real address.
	if (mac.size() != 6) {
		name = "XX:XX:XX:XX:XX:XX";
		return;
	}
	// Six pairs of digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
	char text[18];
	// The step through uint8_t matters where char is signed: the byte B8 would be -72 and,
	// converted straight to unsigned, print as FFFFFFB8. The precision of 2 keeps leading zeros,
	// so 10 prints as 0A.
	std::snprintf(text, sizeof text, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", unsigned(uint8_t(mac[0])),
		unsigned(uint8_t(mac[1])), unsigned(uint8_t(mac[2])), unsigned(uint8_t(mac[3])), unsigned(uint8_t(mac[4])),
		unsigned(uint8_t(mac[5])));
	name = text;
}
