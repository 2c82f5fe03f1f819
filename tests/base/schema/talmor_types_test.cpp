// The Talmor record types: their registration under the routers' keys, the
// shared keys, defaults, the enabled rule, the fields carried in another
// message kind than their type's, and the fields derived after loading.
#include "base/schema/talmor_types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/schema/registration.h"
#include "platform/courier/lstream.h"
#include "platform/wire/router_tables_wire.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"

namespace {

using namespace wardex::test;

// Names only the two kinds that fields in the table are switched to. Any other still yields
// "other", so an unexpected switch shows in the signature instead of passing.
const char* kindName(MsgKind kind)
{
	switch (kind) {
	case MsgKind::U32:
		return "u32";
	case MsgKind::Be32Array:
		return "be32[]";
	default:
		return "other";
	}
}

// "name=key:code", with ">kind" when the field travels in another message
// kind than its code gives.
std::string signature(const ObjectProperty& p)
{
	// Sixteen characters are enough: the longest 32-bit value prints as 0xffffffff, ten characters
	// and the final zero.
	char key[16];
	std::snprintf(key, sizeof key, "%#x", p.key);
	std::string s = p.name + "=" + key + ":" + typeCodeName(p.type);
	// The DHCP lease's server has code ip, whose usual kind is Be32, but travels as U32, so it
	// reads server=0x79:ip>u32. A field that follows the rule gets no suffix.
	if (p.kind != messageKindOf(p.type))
		s += std::string(">") + kindName(p.kind);
	return s;
}

// The key is part of each field's text because it cannot be worked out from the field's place.
struct TalmorTypeRow {
	TypeIndex index;
	const char* name;
	bool switchable;     // has `disabled`, and enabled is its negation
	const char* fields;  // the own fields in order, as signature() writes them
};

// Fields stand in registration order, which is not key order: Talmor Traffic begins at 0x34 and
// later drops to 0x2. Neighbouring literals join, so a line that is continued must end in a space.
const TalmorTypeRow kTalmorTypes[] = {
	{TypeIndex::TalmorObject, "Talmor Object", false, "deviceID=0x10d6d8:id oid=0x10d6d9:id"},
	{TypeIndex::TalmorFile, "Talmor File", false,
		"name=0x1:str size=0x2:u32 type=0x3:u32 time=0x4:u32 container=0x5:u32"},
	{TypeIndex::TalmorPackage, "Talmor Package", true,
		"name=0x1:str disabled=0xfe000a:bool version=0x2:str build=0x3:u32 verID=0x5:u32 bundle=0x6:u32 "
		"scheduled=0x7:u32"},
	{TypeIndex::TalmorInterface, "Talmor Interface", true,
		"name=0x10006:str type=0x10001:u32 mtu=0x10064:u32 disabled=0xfe000a:bool running=0x1000e:bool "
		"dynamic=0xfe0007:bool comment=0xfe0009:str rate=0x44e:u32 speedBps=0x10e297:u64 hwaddr=0x3e9:raw "
		"inOctets=0x100fc:u64 outOctets=0x100fd:u64 inPackets=0x100fe:u64 outPackets=0x100ff:u64 "
		"inDiscards=0x100f8:u32 outDiscards=0x100f9:u32 inErrors=0x100fa:u32 outErrors=0x100fb:u32 "
		"answRxP=0x100cb:u32 answTxP=0x100cd:u32 answRxB=0x100d3:u64 answTxB=0x100d4:u64"},
	{TypeIndex::TalmorTraffic, "Talmor Traffic", false,
		"inOctets=0x34:u64 outOctets=0x35:u64 inPackets=0x36:u64 outPackets=0x37:u64 inDiscards=0x30:u32 "
		"outDiscards=0x31:u32 inErrors=0x32:u32 outErrors=0x33:u32 answTime=0x2:u32 answRxP=0x3:u32 "
		"answRxB=0x4:u32 answTxP=0x5:u32 answTxB=0x6:u32"},
	{TypeIndex::TalmorIp, "Talmor Ip", true,
		"address.first=0x1:ip address.second=0x3:ip prefix=0x2:ip broad=0x4:ip device=0x5:u32 "
		"configuredDevice=0xa:u32 disabled=0xfe000a:bool dynamic=0xfe0007:bool invalid=0xfe0008:bool "
		"comment=0xfe0009:str"},
	{TypeIndex::TalmorResources, "Talmor Resources", false,
		"uptime=0x1:u32 memTotal=0x2:u32 memFree=0x3:u32 cpuType=0x4:str cpuFreq=0x5:u32 cpuLoad=0x9:u32 "
		"hddSpaceTotal=0xa:u32 hddSpaceFree=0xb:u32 version=0x16:str boardName=0x19:str archName=0x1a:str"},
	{TypeIndex::TalmorTorch, "Talmor Torch", false,
		"ethProto=0x8:u32 ipProto=0x9:u32 vlan=0xc:u32 src=0x2:ip dst=0x5:ip sport=0xa:u32 dport=0xb:u32 "
		"dscp=0x16:u32 cpu=0x17:u32 txBytes=0xe:u32 rxBytes=0xf:u32 txPackets=0x10:u32 rxPackets=0x11:u32"},
	{TypeIndex::TalmorNeighbor, "Talmor Neighbor", false,
		"ip=0x1:ip mac=0x2:raw age=0x3:u32 dev=0x4:u32 unpack=0x5:u32 identity=0x6:str version=0x7:str "
		"platform=0x8:str maxAgr=0x9:u32 uptime=0xa:u32"},
	{TypeIndex::TalmorWirelessRegistration, "Talmor Wireless Registration", false,
		"addr=0x1:raw iface=0x2:u32 radioName=0x21:str ap=0x6e:bool wds=0x6f:bool rxLimit=0x4b:u32 "
		"txLimit=0x4c:u32 txRate=0x9:str rxRate=0x8:str rxBytes=0x3d:u32 rxPackets=0x3c:u32 txBytes=0x33:u32 "
		"txPackets=0x32:u32 rxFrames=0x3e:u32 rxFrameBytes=0x3f:u32 txFrames=0x34:u32 txFrameBytes=0x35:u32 "
		"rxHwFrames=0x40:u32 rxHwFrameBytes=0x41:u32 txHwFrames=0x36:u32 txHwFrameBytes=0x37:u32 "
		"rxPacked=0x12:u32 rxPackedBytes=0x11:u32 txPacked=0x10:u32 txPackedBytes=0xf:u32 uptime=0xa:u32 "
		"lastActivity=0xc:u32 signal=0x7:u32 signalToNoise=0x4e:u32 txSignal=0x28:u32 ackTimeout=0xd:u32 "
		"distance=0xe:u32 txCCQ=0x46:u32 rxCCQ=0x47:u32 signalStrengths=0x4a:u32list compression=0x70:bool "
		"tovrin=0x1f:bool framingMode=0x2a:u32 framingLimit=0x2b:u32 frameSize=0x48:u32 "
		"talmorVersion=0x22:str lastIP=0x29:ip comment=0xfe0009:str"},
	{TypeIndex::TalmorSimpleQueue, "Talmor Simple Queue", true,
		"disabled=0xfe000a:bool invalid=0xfe0008:bool dynamic=0xfe0007:bool comment=0xfe0009:str name=0x2:str "
		"parentID=0x1:u32 flows=0xc:strlist direction=0xd:u32 priority=0x36:u32 dst.first=0x65:ip "
		"dst.second=0x67:ip srcs=0x69:u32list>be32[] dev=0x68:u32 limitOut=0x32:u32 limitOutMax=0x3c:u32 "
		"limitIn=0x46:u32 limitInMax=0x47:u32 limitTotal=0x50:u32 limitTotalMax=0x51:u32 bytesOut=0xc8:u64 "
		"bytesIn=0x12c:u64 bytesTotal=0x190:u64 packetsOut=0xc9:u32 packetsIn=0x12d:u32 packetsTotal=0x191:u32 "
		"bpsOut=0xcc:u32 bpsIn=0x130:u32 bpsTotal=0x194:u32 ppsOut=0xcd:u32 ppsIn=0x131:u32 ppsTotal=0x195:u32"},
	{TypeIndex::TalmorArp, "Talmor Arp", true,
		"disabled=0xfe000a:bool invalid=0xfe0008:bool dynamic=0xfe0007:bool ip=0x1:ip mac=0x2:raw dev=0x3:u32"},
	{TypeIndex::TalmorRoute, "Talmor Route", true,
		"disabled=0xfe000a:bool dynamic=0xfe0007:bool dst.first=0x1:ip dst.second=0x2:ip prefSrc=0x3:ip "
		"prefSrcSet=0x3eb:bool gw=0x4:u32list>be32[] devs=0x5:u32list type=0x7:u32 distance=0x8:u32 "
		"distanceSet=0x3f0:bool active=0xe:bool scope=0xf:u32 targetScope=0x10:u32 checkGw=0x11:u32 "
		"checkGwSet=0x3f9:bool table=0x12:u32 routingMark=0x13:str routingMarkSet=0x3fb:bool"},
	{TypeIndex::TalmorDhcpLease, "Talmor Dhcp Lease", true,
		"disabled=0xfe000a:bool dynamic=0xfe0007:bool comment=0xfe0009:str hwaddr=0x64:raw ip=0x65:ip "
		"server=0x79:ip>u32 expireTime=0x67:u32 state=0x68:u32 activeClientID=0x6c:str activeIp=0x6f:ip "
		"activeHwaddr=0x70:raw activeHostName=0x73:str activeSrcMac=0x74:raw"},
};

class TalmorTypesTest : public SchemaTest {
protected:
	TalmorTypesTest() : SchemaTest({registerTalmorTypes}) {}
};

zt::Be32 be(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
	// The bytes are copied in the order given, so value holds the network form on a machine of
	// either byte order. On a little-endian one be(10, 0, 0, 1).value reads as 0x0100000a.
	uint8_t bytes[4] = {a, b, c, d};
	zt::Be32 v;
	std::memcpy(&v.value, bytes, 4);
	return v;
}

TEST_F(TalmorTypesTest, OwnFieldsCarryTheRoutersKeysInTableOrder)
{
	for (const TalmorTypeRow& row : kTalmorTypes) {
		SCOPED_TRACE(row.name);
		const auto& props = reg.at(row.index)->properties();
		// Own fields are the last in the list, so their count from the type table gives the index
		// where they start.
		const size_t inherited = props.size() - registeredType(row.index).own;
		std::string fields;
		std::set<uint32_t> keys;
		for (size_t i = 0; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			// Inherited keys are entered too: a router key must differ from the server's keys on
			// the same object as well as from its siblings, since one message holds both.
			EXPECT_TRUE(keys.insert(p.key).second) << p.name << " repeats a key";
			EXPECT_EQ(p.flags, PROP_FLAG_CONFIG) << p.name;
			EXPECT_NE(p.convertor.get(), nullptr) << p.name;
			// Inherited fields are left out of the text, since a row lists only what its type
			// adds.
			if (i >= inherited)
				fields += (fields.empty() ? "" : " ") + signature(p);
		}
		EXPECT_EQ(fields, row.fields);
	}
}

TEST_F(TalmorTypesTest, RouterKeysStayOutOfTheServersIdBlocks)
{
	// The shared keys go with their field names in every kind; the other
	// router keys are below the server's blocks, except speedBps, which the
	// server computes (block 58).
	const std::map<std::string, uint32_t> shared = {{"dynamic", 0xfe0007}, {"invalid", 0xfe0008}, {"comment", 0xfe0009},
		{"disabled", 0xfe000a}};
	for (const TalmorTypeRow& row : kTalmorTypes) {
		// The base's own keys come from a server block, not from a router; they are checked after
		// the loop.
		if (row.index == TypeIndex::TalmorObject)
			continue;
		const auto& props = reg.at(row.index)->properties();
		for (size_t i = props.size() - registeredType(row.index).own; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			auto it = shared.find(p.name);
			// Shared names are looked up first because their keys, such as 0xfe0007, are above
			// 0x100000 and would fail the last branch.
			if (it != shared.end()) {
				EXPECT_EQ(p.key, it->second) << row.name << "." << p.name;
			} else if (p.name == "speedBps") {
				// This is 0x10e297, the key in the table above: block 58 starts at 0x10e290 and
				// speedBps has offset 7.
				EXPECT_EQ(p.key, 0x100000u + 1000 * 58 + 7);
			} else {
				// 0x100000 is 1048576, where block 0 starts. The longer keys of Talmor Interface
				// are still well below it: 0x100fc is 65788.
				EXPECT_LT(p.key, 0x100000u) << row.name << "." << p.name;
			}
		}
	}
	// The base's own two are in its block, 55.
	const auto& base = reg.at(TypeIndex::TalmorObject)->properties();
	// Two inherited fields stand before them, so the base's own start at index 2, with keys
	// 0x10d6d8 and 0x10d6d9.
	EXPECT_EQ(base[2]->key, 0x100000u + 1000 * 55);
	EXPECT_EQ(base[3]->key, 0x100000u + 1000 * 55 + 1);
}

// The kinds that read the router tables talmord serves use the keys of the
// tables' contract, so that a key mended on one side cannot part the two.
TEST_F(TalmorTypesTest, RouterTableKindsReadTheTablesWireKeys)
{
	struct Case {
		TypeIndex index;
		const char* field;
		uint32_t wireKey;
	};
	using namespace talmord;
	const Case cases[] = {
		{TypeIndex::TalmorInterface, "name", kIfName},
		{TypeIndex::TalmorInterface, "type", kIfType},
		{TypeIndex::TalmorInterface, "mtu", kIfMtu},
		{TypeIndex::TalmorInterface, "running", kIfRunning},
		{TypeIndex::TalmorInterface, "disabled", kIfDisabled},
		{TypeIndex::TalmorInterface, "dynamic", kRowDynamic},
		{TypeIndex::TalmorInterface, "comment", kRowComment},
		{TypeIndex::TalmorInterface, "hwaddr", kIfHardware},
		{TypeIndex::TalmorInterface, "inOctets", kIfInOctets},
		{TypeIndex::TalmorInterface, "outOctets", kIfOutOctets},
		{TypeIndex::TalmorInterface, "inPackets", kIfInPackets},
		{TypeIndex::TalmorInterface, "outPackets", kIfOutPackets},
		{TypeIndex::TalmorInterface, "inDiscards", kIfInDiscards},
		{TypeIndex::TalmorInterface, "outDiscards", kIfOutDiscards},
		{TypeIndex::TalmorInterface, "inErrors", kIfInErrors},
		{TypeIndex::TalmorInterface, "outErrors", kIfOutErrors},
		{TypeIndex::TalmorIp, "prefix", kAddrNetmask},
		{TypeIndex::TalmorIp, "broad", kAddrBroadcast},
		{TypeIndex::TalmorIp, "device", kAddrInterface},
		{TypeIndex::TalmorIp, "invalid", kRowInvalid},
		{TypeIndex::TalmorArp, "ip", kMacAddress},
		{TypeIndex::TalmorArp, "mac", kMacHardware},
		{TypeIndex::TalmorArp, "dev", kMacInterface},
		{TypeIndex::TalmorArp, "dynamic", kMacDynamic},
		{TypeIndex::TalmorArp, "invalid", kMacInvalid},
		{TypeIndex::TalmorArp, "disabled", kRowDisabled},
	};
	for (const Case& c : cases) {
		const ObjectProperty* found = nullptr;
		for (const auto& p : reg.at(c.index)->properties())
			if (p->name == c.field)
				found = p.get();
		// ASSERT leaves the test at once, so a null found is not read through; the cases after it
		// are then not run.
		ASSERT_NE(found, nullptr) << reg.at(c.index)->name() << "." << c.field;
		EXPECT_EQ(found->key, c.wireKey) << reg.at(c.index)->name() << "." << c.field;
	}
	// The address pair's halves are the address and the network.
	const ObjectInterface* ip = reg.at(TypeIndex::TalmorIp);
	// The halves are looked for by key, which shows that both are present but not which half has
	// which. The field table pins that.
	std::set<uint32_t> keys;
	for (const auto& p : ip->properties())
		keys.insert(p->key);
	EXPECT_TRUE(keys.count(kAddrAddress) && keys.count(kAddrNetwork));
}

TEST_F(TalmorTypesTest, PairsAreTwoAddressFieldsWithoutARangeField)
{
	for (TypeIndex index : {TypeIndex::TalmorIp, TypeIndex::TalmorSimpleQueue, TypeIndex::TalmorRoute}) {
		const ObjectInterface* t = reg.at(index);
		const char* pair = index == TypeIndex::TalmorIp ? "address" : "dst";
		// A pair is registered as two fields named after it, such as dst.first and dst.second,
		// with nothing under the bare name.
		EXPECT_EQ(t->findProperty(pair), nullptr) << t->name();
		for (const char* half : {".first", ".second"}) {
			const ObjectProperty* p = t->findProperty(std::string(pair) + half);
			ASSERT_NE(p, nullptr) << t->name() << half;
			EXPECT_EQ(p->type, uint32_t(PROP_IP));
			EXPECT_EQ(p->kind, MsgKind::Be32);
		}
	}
	// Keys 0x1 and 0x2 are the route's two dst fields. The comparison uses the raw values, so a
	// byte swap during the load would fail.
	TalmorRoute r;
	zt::message m;
	m.insert(0x1, be(192, 168, 5, 0));
	m.insert(0x2, be(255, 255, 255, 0));
	r.load(m, MASK_CLIENT);
	EXPECT_EQ(r.dst.first, be(192, 168, 5, 0).value);
	EXPECT_EQ(r.dst.second, be(255, 255, 255, 0).value);
}

TEST_F(TalmorTypesTest, NameFieldsAreTheObjectsName)
{
	struct Case {
		TypeIndex index;
		uint32_t key;
	} cases[] = {{TypeIndex::TalmorFile, 0x1}, {TypeIndex::TalmorPackage, 0x1}, {TypeIndex::TalmorInterface, 0x10006},
		{TypeIndex::TalmorSimpleQueue, 0x2}};
	for (const Case& c : cases) {
		ref<BaseObject> o = make(c.index);
		zt::message m;
		// Only the kind's own key is sent, not 0xfe0010. The text has no slash, so Talmor File's
		// cut to the last path part leaves it whole.
		m.insert(c.key, "ether1");
		o->load(m, MASK_READ);
		EXPECT_EQ(o->name, "ether1") << o->getInterface()->name();

		o->name = "wlan2";
		zt::message out;
		o->save(out, MASK_READ);
		// One name member goes out under two keys: the kind's own and 0xfe0010, which every kind
		// here writes as well.
		EXPECT_EQ(out.get<std::string>(c.key), "wlan2");
		EXPECT_EQ(out.get<std::string>(0xfe0010), "wlan2");
	}
}

TEST_F(TalmorTypesTest, NewObjectsStartAtZeroExceptTheTablesDefaults)
{
	// A kind missing from this map must hold zero or empty in every field that is neither skipped
	// nor expected to be BADID.
	const std::map<TypeIndex, std::map<std::string, uint32_t>> values = {
		{TypeIndex::TalmorSimpleQueue, {{"priority", 8}}},
		{TypeIndex::TalmorRoute, {{"scope", 30}, {"targetScope", 10}}},
	};
	for (const TalmorTypeRow& row : kTalmorTypes) {
		SCOPED_TRACE(row.name);
		// A kind that has no field called name is not troubled by the skip. Where there is one,
		// the helper's own comparison of o->name covers it.
		NewObjectDefaults d{.values = {},
			.badIdFields = {"deviceID", "oid"},
			.skipped = {"sys-id", "sys-name", "name"}};
		if (auto it = values.find(row.index); it != values.end())
			d.values = it->second;
		expectNewObjectsHold(type(row.index), d);
	}
}

TEST_F(TalmorTypesTest, DefaultsReadAsTextThroughTheFieldsConvertors)
{
	// deviceID and oid are inherited by Talmor Arp, so these cases also show that a base field is
	// found by name on a derived kind.
	const DefaultText cases[] = {
		{TypeIndex::TalmorArp, "deviceID", "badid"},
		{TypeIndex::TalmorArp, "oid", "badid"},
		{TypeIndex::TalmorSimpleQueue, "priority", "8"},
		{TypeIndex::TalmorRoute, "scope", "30"},
		{TypeIndex::TalmorRoute, "targetScope", "10"},
		{TypeIndex::TalmorRoute, "dst.second", "0.0.0.0"},
		{TypeIndex::TalmorDhcpLease, "server", "0.0.0.0"},  // an address, whatever it travels as
		{TypeIndex::TalmorIp, "disabled", "no"},
	};
	expectDefaultTexts(reg, cases);
}

TEST_F(TalmorTypesTest, KindsWithDisabledAreEnabledByItsNegation)
{
	for (const TalmorTypeRow& row : kTalmorTypes) {
		if (row.index == TypeIndex::TalmorObject)
			continue;
		SCOPED_TRACE(row.name);
		ref<BaseObject> o = make(row.index);
		const ObjectProperty* disabled = o->getInterface()->findProperty("disabled");
		// The row's flag must agree with the field's presence. Past this line a switchable kind
		// has a non-null disabled, which the read below depends on.
		ASSERT_EQ(disabled != nullptr, row.switchable);
		EXPECT_TRUE(o->isEnabled());
		o->setEnabled(false);
		if (!row.switchable) {
			// A kind without the field ignores the request, and the rest of the loop would have no
			// flag to read.
			EXPECT_TRUE(o->isEnabled());
			continue;
		}
		EXPECT_FALSE(o->isEnabled());
		// The flag is read from its storage, since isEnabled alone would not show that setEnabled
		// wrote the negation there.
		EXPECT_TRUE(*static_cast<const bool*>(disabled->valueIn(o.get())));
		o->setEnabled(true);
		EXPECT_TRUE(o->isEnabled());

		// The router's flag, as it arrives.
		zt::message m;
		// 0xfe000a is the shared key of disabled. The object was enabled again just before, so the
		// change can only come from the load.
		m.insert(0xfe000a, true);
		o->load(m, MASK_READ);
		EXPECT_FALSE(o->isEnabled());
	}
}

TEST_F(TalmorTypesTest, AddressListsOfNumberTypeTravelAsAddressArrays)
{
	struct Case {
		TypeIndex index;
		uint32_t key;
		const char* field;
	} cases[] = {{TypeIndex::TalmorSimpleQueue, 0x69, "srcs"}, {TypeIndex::TalmorRoute, 0x4, "gw"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.field);
		ref<BaseObject> o = make(c.index);
		const ObjectProperty* p = o->getInterface()->findProperty(c.field);
		ASSERT_NE(p, nullptr);
		// The field's code is u32list, so its storage is a vector of uint32_t although the entries
		// are addresses in network form. list is a reference: assigning to it fills o, and the
		// later comparisons read o's list.
		auto& list = *static_cast<std::vector<uint32_t>*>(p->valueIn(o.get()));
		list = {be(10, 0, 0, 1).value, be(10, 0, 0, 2).value};

		zt::message m;
		o->save(m, MASK_READ);
		// value_or falls back to a kind other than the expected one, so a missing entry stops the
		// test here instead of reaching get.
		ASSERT_EQ(m.kind(c.key).value_or(zt::FieldKind::U32), zt::FieldKind::Be32Array);
		EXPECT_EQ(m.get<std::vector<zt::Be32>>(c.key), (std::vector<zt::Be32>{be(10, 0, 0, 1), be(10, 0, 0, 2)}));

		// p came from o's interface but is not tied to o: valueIn takes the object, so the same p
		// reads the field of back.
		ref<BaseObject> back = make(c.index);
		back->load(m, MASK_CLIENT);
		EXPECT_EQ(*static_cast<std::vector<uint32_t>*>(p->valueIn(back.get())), list);

		// The same list as plain numbers is not what the router sends: ignored.
		zt::message numbers;
		numbers.insert_vector(c.key, std::vector<uint32_t>{7, 8});
		back->load(numbers, MASK_CLIENT);
		// back still holds the two addresses from the load before, so both an overwrite with 7 and
		// 8 and a cleared list would fail.
		EXPECT_EQ(*static_cast<std::vector<uint32_t>*>(p->valueIn(back.get())), list);
	}
}

TEST_F(TalmorTypesTest, DhcpLeaseServerAddressTravelsAsAPlainNumber)
{
	TalmorDhcpLease lease;
	lease.server = be(10, 0, 0, 254).value;
	zt::message m;
	lease.save(m, MASK_READ);
	ASSERT_EQ(m.kind(0x79).value_or(zt::FieldKind::Be32), zt::FieldKind::U32);
	// The number is the stored value with its bits unchanged, not turned into host order.
	EXPECT_EQ(m.get<uint32_t>(0x79), be(10, 0, 0, 254).value);

	TalmorDhcpLease back;
	zt::message asAddress;
	asAddress.insert(0x79, be(10, 0, 0, 1));
	// The wrong kind is tried first, while server is still 0, so the value found after the second
	// load must come from m.
	back.load(asAddress, MASK_CLIENT);
	EXPECT_EQ(back.server, 0u);
	back.load(m, MASK_CLIENT);
	EXPECT_EQ(back.server, be(10, 0, 0, 254).value);
}

TEST_F(TalmorTypesTest, EveryFieldTravelsThroughAMessageWithEachMask)
{
	for (uint32_t mask : {MASK_CLIENT, MASK_READ, MASK_STORE}) {
		for (const TalmorTypeRow& row : kTalmorTypes) {
			SCOPED_TRACE(std::string(row.name) + " mask " + std::to_string(mask));
			const ObjectInterface* t = reg.at(row.index);
			ref<BaseObject> a = make(row.index);
			perturb(a.get());

			zt::message m;
			a->save(m, mask);
			// Each field must get an entry of its own: one left out by the mask, or two sharing a
			// key, would make the message smaller.
			EXPECT_EQ(m.size(), t->properties().size());

			// Load rewrites derived fields in b. A neighbour's name, for instance, becomes
			// XX:XX:XX:XX:XX:XX, because perturb makes its mac from "v" and a number, which is not
			// six bytes.
			ref<BaseObject> b = make(row.index);
			b->load(m, mask);
			// Loading a derives its fields too, so that both sides compare alike.
			a->load(m, mask);
			for (const auto& p : t->properties())
				EXPECT_TRUE(p->equal(a.get(), b.get())) << p->name;
		}
	}
}

TEST_F(TalmorTypesTest, IpFillsMissingPrefixAndBroadcastFromAddressAndMask)
{
	struct Case {
		const char* what;
		zt::Be32 address, mask;
		std::optional<zt::Be32> prefix, broad;  // sent by the router when set
		zt::Be32 wantPrefix, wantBroad;
	} cases[] = {
		{"both derived", be(10, 1, 2, 3), be(255, 255, 255, 0), {}, {}, be(10, 1, 2, 0), be(10, 1, 2, 255)},
		{"/30", be(172, 16, 9, 6), be(255, 255, 255, 252), {}, {}, be(172, 16, 9, 4), be(172, 16, 9, 7)},
		{"prefix kept", be(10, 1, 2, 3), be(255, 255, 255, 0), be(10, 9, 9, 0), {}, be(10, 9, 9, 0), be(10, 1, 2, 255)},
		{"broadcast kept", be(10, 0, 0, 5), be(255, 255, 255, 0), {}, be(10, 0, 0, 77), be(10, 0, 0, 0),
			be(10, 0, 0, 77)},
		{"host /32", be(10, 0, 0, 5), be(255, 255, 255, 255), {}, {}, be(10, 0, 0, 5), be(10, 0, 0, 5)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		zt::message m;
		m.insert(0x1, c.address);
		m.insert(0x3, c.mask);
		// Missing means that the message has no entry at all, not that it carries a zero address.
		if (c.prefix)
			m.insert(0x2, *c.prefix);
		if (c.broad)
			m.insert(0x4, *c.broad);
		TalmorIp ip;
		ip.load(m, MASK_READ);
		EXPECT_EQ(ip.prefix, c.wantPrefix.value);
		EXPECT_EQ(ip.broad, c.wantBroad.value);
	}
}

TEST_F(TalmorTypesTest, InterfaceSpeedFollowsKnownRateCodesOnly)
{
	struct Case {
		uint32_t rate;
		uint64_t speed;
	} cases[] = {{1, 10'000'000}, {2, 100'000'000}, {3, 1'000'000'000}, {6, 10'000'000'000}, {0, 1234}, {4, 1234},
		{5, 1234}, {7, 1234}};
	for (const Case& c : cases) {
		TalmorInterface i;
		// No known rate gives 1234, so finding it after the load means that speedBps was left
		// alone, as for rates 0, 4, 5 and 7.
		i.speedBps = 1234;
		zt::message m;
		m.insert(0x44e, c.rate);
		i.load(m, MASK_READ);
		EXPECT_EQ(i.speedBps, c.speed) << "rate " << c.rate;
	}
	// The rate already held counts too: a load without it still sets the speed.
	TalmorInterface i;
	i.rate = 2;
	i.load(zt::message(), MASK_READ);
	EXPECT_EQ(i.speedBps, 100'000'000u);
}

TEST_F(TalmorTypesTest, NeighborIsNamedAfterItsMac)
{
	struct Case {
		// Raw bytes, built with an explicit length: the samples begin with a zero byte, at which a
		// plain C string would end and leave the mac empty.
		std::string mac;
		const char* name;
	} cases[] = {
		{std::string("\x00\x0c\x42\xab\xcd\xef", 6), "00:0C:42:AB:CD:EF"},
		{std::string("\xff\xff\xff\xff\xff\xff", 6), "FF:FF:FF:FF:FF:FF"},
		{std::string("\x00\x0c\x42\xab\xcd", 5), "XX:XX:XX:XX:XX:XX"},
		{std::string("\x00\x0c\x42\xab\xcd\xef\x01", 7), "XX:XX:XX:XX:XX:XX"},
		{std::string(), "XX:XX:XX:XX:XX:XX"},
	};
	for (const Case& c : cases) {
		TalmorNeighbor n;
		zt::message m;
		m.insert(0x2, zt::Raw{c.mac});
		// A name is sent as well, to show that the one made from the mac replaces it, even when
		// the mac is not six bytes long and the name is only the XX form.
		m.insert(0xfe0010, "router-given name");
		n.load(m, MASK_READ);
		// The length is printed rather than the mac, whose bytes are not readable text.
		EXPECT_EQ(n.name, c.name) << c.mac.size() << " bytes";
	}
}

TEST_F(TalmorTypesTest, FileIsNamedAfterTheLastPartOfItsPath)
{
	// The name is what follows the last slash: all of the path when there is none, and nothing
	// when the path ends in one, as "logs/" does.
	struct Case {
		const char* path;
		const char* name;
	} cases[] = {
		{"disk1/backups/router.backup", "router.backup"},
		{"plain.rsc", "plain.rsc"},
		{"/root.txt", "root.txt"},
		{"logs/", ""},
		{"", ""},
	};
	for (const Case& c : cases) {
		TalmorFile f;
		zt::message m;
		// 0x1 is the key of the file's name field, so the full path arrives as the name and the
		// load shortens it.
		m.insert(0x1, c.path);
		f.load(m, MASK_READ);
		EXPECT_EQ(f.name, c.name) << c.path;
	}
}

TEST_F(TalmorTypesTest, TorchSumsBothDirectionsModulo32Bits)
{
	TalmorTorch t;
	// With an id set the load has nothing to replace and writes no log line; a torch left at BADID
	// would get id 0 and be logged.
	t.id = 5;
	zt::message m;
	// 0xffffffff + 2 is 2^32 + 1, which leaves 1 in 32 bits. The packet counts stay small, 10 + 32
	// = 42, and show a plain sum.
	m.insert(0xe, uint32_t(0xffffffff));  // txBytes
	m.insert(0xf, uint32_t(2));           // rxBytes
	m.insert(0x10, uint32_t(10));         // txPackets
	m.insert(0x11, uint32_t(32));         // rxPackets
	zt::LogCapture log;
	t.load(m, MASK_READ);
	EXPECT_EQ(t.totalBytes, 1u);
	EXPECT_EQ(t.totalPackets, 42u);
	EXPECT_EQ(t.id, 5u);
	EXPECT_TRUE(log.lines().empty());

	TalmorTorch copy;
	// The totals are not among the type's registered fields, so comparing or copying field by
	// field would not cover them; copyFrom is checked for them here.
	copy.copyFrom(t);
	EXPECT_EQ(copy.totalBytes, 1u);
	EXPECT_EQ(copy.totalPackets, 42u);
}

TEST_F(TalmorTypesTest, TorchWithoutAnIdGetsIdZeroAndALogLine)
{
	TalmorTorch t;
	// The capture has to exist before the load, or the line written during it would be missed.
	zt::LogCapture log;
	t.load(zt::message(), MASK_READ);
	EXPECT_EQ(t.id, 0u);
	auto lines = log.lines();
	ASSERT_EQ(lines.size(), 1u);
	// rfind with position 0 can match only at the start, so this checks that the line begins with
	// the type's name and a dash.
	EXPECT_EQ(lines[0].rfind("Talmor Torch-", 0), 0u) << lines[0];
	// 4294967295 is BADID, the id the torch had before the load, and the 0 after it is the id it
	// was given.
	EXPECT_NE(lines[0].find("(4294967295): seconfig 0"), std::string::npos) << lines[0];

	// Once it has one, further loads say nothing.
	t.load(zt::message(), MASK_READ);
	// The capture still holds the first line, so a count of 1 means that nothing was added. Id 0
	// counts as having an id; only BADID leads to the replacement.
	EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
