// The SNMP table types: their registration (names, numbers, field lists and
// ids), defaults, the never-stored and enabled rules, and save/load through
// messages.
#include "base/schema/snmp_types.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/schema/registration.h"

namespace {

const char* codeName(uint32_t code)
{
	switch (code) {
	case PROP_BOOL: return "bool";
	case PROP_U32: return "u32";
	case PROP_U64: return "u64";
	case PROP_STRING: return "str";
	case PROP_RAW: return "raw";
	case PROP_U32_LIST: return "u32list";
	case PROP_STRING_LIST: return "strlist";
	case PROP_ID: return "id";
	case PROP_IP: return "ip";
	case PROP_IP_LIST: return "iplist";
	default: return "?";
	}
}

// The message kind that the type code gives when a field follows the rule.
MsgKind ruleKind(uint32_t code)
{
	switch (code) {
	case PROP_BOOL: return MsgKind::Bool;
	case PROP_U32: case PROP_ID: case PROP_COLOR: case PROP_DATE: return MsgKind::U32;
	case PROP_U64: return MsgKind::U64;
	case PROP_STRING: return MsgKind::String;
	case PROP_RAW: return MsgKind::Raw;
	case PROP_U32_LIST: return MsgKind::U32Array;
	case PROP_STRING_LIST: return MsgKind::StringArray;
	case PROP_IP: return MsgKind::Be32;
	case PROP_IP_LIST: return MsgKind::Be32Array;
	case PROP_IP6: return MsgKind::Addr6;
	default: return MsgKind::None;
	}
}

// Gives the field a value that differs from every type's default and, by
// seed, from the other fields'.
void fill(BaseObject* o, const ObjectProperty& p, uint32_t seed)
{
	void* v = p.valueIn(o);
	switch (p.type) {
	case PROP_BOOL: *static_cast<bool*>(v) = true; break;
	case PROP_U32: case PROP_ID: case PROP_IP: *static_cast<uint32_t*>(v) = 1000 + seed; break;
	case PROP_U64: *static_cast<uint64_t*>(v) = 0x100000000ull + seed; break;
	case PROP_STRING: case PROP_RAW: *static_cast<std::string*>(v) = "v" + std::to_string(seed); break;
	case PROP_U32_LIST: *static_cast<std::vector<uint32_t>*>(v) = {seed, seed + 1}; break;
	default: FAIL() << "no filler for " << p.name;
	}
}

// Whether the field holds zero, false or empty.
bool isZero(const BaseObject* o, const ObjectProperty& p)
{
	const void* v = p.valueIn(o);
	switch (p.type) {
	case PROP_BOOL: return !*static_cast<const bool*>(v);
	case PROP_U32: case PROP_ID: case PROP_IP: return *static_cast<const uint32_t*>(v) == 0;
	case PROP_U64: return *static_cast<const uint64_t*>(v) == 0;
	case PROP_STRING: case PROP_RAW: return static_cast<const std::string*>(v)->empty();
	case PROP_U32_LIST: return static_cast<const std::vector<uint32_t>*>(v)->empty();
	default: return false;
	}
}

struct TypeRow {
	TypeIndex index;
	const char* name;
	uint32_t number;
	uint32_t block;
	size_t own;
	size_t all;
	const char* fields;  // the own fields in order, "name:code"
};

const TypeRow kTypes[] = {
	{TypeIndex::SnmpObject, "Snmp Object", 0xffffffff, 33, 4, 6, "agentID:id addr:ip oid:u32list updateTime:u32"},
	{TypeIndex::SnmpInterface, "Snmp Interface", 27, 34, 32, 38,
		"ifIndex:u32 type:u32 mtu:u32 speed:u64 physAddress:str adminStatus:u32 operStatus:u32 lastChange:u32 "
		"inOctets:u32 inUnicastPackets:u32 inNonUnicastPackets:u32 inDiscards:u32 inErrors:u32 inUnknownProtos:u32 "
		"outOctets:u32 outUnicastPackets:u32 outNonUnicastPackets:u32 outDiscards:u32 outErrors:u32 "
		"outQueueLen:u32 mediaOid:u32list inOctetsRate:u64 inUnicastPacketsRate:u32 inNonUnicastPacketsRate:u32 "
		"inDiscardsRate:u32 inErrorsRate:u32 inUnknownProtosRate:u32 outOctetsRate:u64 "
		"outUnicastPacketsRate:u32 outNonUnicastPacketsRate:u32 outDiscardsRate:u32 outErrorsRate:u32"},
	{TypeIndex::SnmpIp, "Snmp Ip", 28, 35, 5, 11,
		"address:ip netmask:ip ifIndex:u32 broadcast:ip reasmMaxSize:u32"},
	{TypeIndex::SnmpRoute, "Snmp Route", 29, 36, 13, 19,
		"dest:ip mask:ip ifIndex:u32 metric1:u32 metric2:u32 metric3:u32 metric4:u32 nextHop:ip type:u32 "
		"proto:u32 age:u32 metric5:u32 info:u32list"},
	{TypeIndex::SnmpArp, "Snmp Arp", 30, 37, 4, 10, "ifIndex:u32 physAddress:str address:ip type:u32"},
	{TypeIndex::SnmpBridgeFdbEntry, "Snmp Bridge Fdb Entry", 32, 38, 3, 9, "address:str port:u32 status:u32"},
	{TypeIndex::SnmpStorage, "Snmp Storage", 35, 39, 8, 14,
		"idx:u32 type:u32list allocationUnits:u32 size:u32 used:u32 allocationFailures:u32 sizeBytes:u64 "
		"usedBytes:u64"},
	{TypeIndex::SnmpCpu, "Snmp Cpu", 36, 40, 2, 8, "type:u32list load:u32"},
	{TypeIndex::SnmpWirelessStation, "Snmp Wireless Station", 37, 41, 7, 13,
		"idx:u32 txRate:u32 rxRate:u32 strength:u32 ssid:str bssid:str freq:u32"},
	{TypeIndex::SnmpRegistrationTableEntry, "Snmp Registration Table Entry", 38, 42, 9, 15,
		"mac:str iface:u32 strength:u32 txBytes:u32 rxBytes:u32 txPackets:u32 rxPackets:u32 txRate:u32 "
		"rxRate:u32"},
	{TypeIndex::SnmpQueue, "Snmp Queue", 39, 43, 9, 15,
		"src:ip srcMask:ip dst:ip dstMask:ip iface:u32 bytesIn:u32 bytesOut:u32 packetsIn:u32 packetsOut:u32"},
	{TypeIndex::SnmpDhcpLease, "Snmp Dhcp Lease", 63, 44, 11, 17,
		"address:ip subnet:ip range:u32 type:u32 timeRemaining:u32 allowedProtocol:u32 servedProtocol:u32 "
		"physicalAddress:str clientID:str hostName:str domainName:str"},
};

class SnmpTypesTest : public ::testing::Test {
protected:
	SnmpTypesTest()
	{
		registerRootTypes(reg);
		registerSnmpTypes(reg);
	}

	ref<BaseObject> make(TypeIndex index) { return reg.at(index)->create(); }

	ObjectBase reg;
};

TEST_F(SnmpTypesTest, RegistersEachTypeInSequenceWithItsNameNumberAndParent)
{
	for (const TypeRow& row : kTypes) {
		SCOPED_TRACE(row.name);
		const ObjectInterface* t = reg.at(row.index);
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->name(), row.name);
		EXPECT_EQ(t->number(), row.number);
		EXPECT_EQ(reg.byName(row.name), t);
		if (row.number != 0xffffffff) {
			EXPECT_EQ(reg.byNumber(row.number), t);
		}
		ASSERT_EQ(t->properties().size(), row.all);

		// The parent's fields come first, in its order.
		const ObjectInterface* parent =
			reg.at(row.index == TypeIndex::SnmpObject ? TypeIndex::Root : TypeIndex::SnmpObject);
		ASSERT_EQ(row.all - row.own, parent->properties().size());
		for (size_t i = 0; i < parent->properties().size(); i++)
			EXPECT_EQ(t->properties()[i]->name, parent->properties()[i]->name);

		// A new object answers with its own type.
		EXPECT_EQ(make(row.index)->getInterface(), t);
	}
	// The registry's own sequence: the kinds follow "Snmp Object" without a gap.
	EXPECT_EQ(size_t(TypeIndex::SnmpDhcpLease) - size_t(TypeIndex::SnmpObject) + 1, std::size(kTypes));
}

TEST_F(SnmpTypesTest, OwnFieldsFollowTheTablesWithIdsNumberedInTheTypesBlock)
{
	for (const TypeRow& row : kTypes) {
		SCOPED_TRACE(row.name);
		const auto& props = reg.at(row.index)->properties();
		std::string fields;
		std::set<uint32_t> keys;
		for (size_t i = 0; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			EXPECT_TRUE(keys.insert(p.key).second) << p.name << " repeats a key";
			EXPECT_EQ(p.flags, PROP_FLAG_CONFIG) << p.name;
			EXPECT_EQ(p.kind, ruleKind(p.type)) << p.name;
			EXPECT_NE(p.convertor.get(), nullptr) << p.name;
			size_t own = i - (row.all - row.own);
			if (i < row.all - row.own)
				continue;
			EXPECT_EQ(p.key, 0x100000 + 1000 * row.block + own) << p.name;
			fields += (fields.empty() ? "" : " ") + p.name + ":" + codeName(p.type);
		}
		EXPECT_EQ(fields, row.fields);
	}
}

TEST_F(SnmpTypesTest, NewObjectsStartAtZeroExceptTheirIndexesAndAgent)
{
	// (type, field) -> the value a new object holds; every other field is zero or empty.
	const std::map<std::pair<TypeIndex, std::string>, uint32_t> defaults = {
		{{TypeIndex::SnmpInterface, "ifIndex"}, BADID},
		{{TypeIndex::SnmpIp, "ifIndex"}, BADID},
		{{TypeIndex::SnmpRoute, "ifIndex"}, BADID},
		{{TypeIndex::SnmpArp, "ifIndex"}, BADID},
		{{TypeIndex::SnmpStorage, "idx"}, BADID},
		{{TypeIndex::SnmpWirelessStation, "idx"}, BADID},
	};
	for (const TypeRow& row : kTypes) {
		SCOPED_TRACE(row.name);
		const ObjectInterface* t = reg.at(row.index);
		ref<BaseObject> made = make(row.index);
		for (const BaseObject* o : {t->prototype(), static_cast<const BaseObject*>(made.get())}) {
			EXPECT_EQ(o->id, BADID);
			EXPECT_EQ(o->name, "");
			for (const auto& p : t->properties()) {
				if (p->name == "sys-id" || p->name == "sys-name")
					continue;
				auto it = defaults.find({row.index, p->name});
				if (p->name == "agentID" || it != defaults.end()) {
					EXPECT_EQ(*static_cast<const uint32_t*>(p->valueIn(o)), BADID) << p->name;
				} else {
					EXPECT_TRUE(isZero(o, *p)) << p->name;
				}
			}
		}
	}
}

TEST_F(SnmpTypesTest, DefaultsReadAsTextThroughTheFieldsConvertors)
{
	struct Case {
		TypeIndex index;
		const char* field;
		const char* text;
	} cases[] = {
		{TypeIndex::SnmpInterface, "ifIndex", "4294967295"},
		{TypeIndex::SnmpIp, "ifIndex", "4294967295"},
		{TypeIndex::SnmpRoute, "ifIndex", "4294967295"},
		{TypeIndex::SnmpArp, "ifIndex", "4294967295"},
		{TypeIndex::SnmpStorage, "idx", "4294967295"},
		{TypeIndex::SnmpWirelessStation, "idx", "4294967295"},
		{TypeIndex::SnmpCpu, "agentID", "badid"},
		{TypeIndex::SnmpQueue, "addr", "0.0.0.0"},
		{TypeIndex::SnmpInterface, "mediaOid", ""},
		{TypeIndex::SnmpStorage, "sizeBytes", "0"},
	};
	for (const Case& c : cases) {
		const ObjectInterface* t = reg.at(c.index);
		const ObjectProperty* p = t->findProperty(c.field);
		ASSERT_NE(p, nullptr) << t->name() << "." << c.field;
		EXPECT_EQ(p->text(t->prototype()), c.text) << t->name() << "." << c.field;
	}
}

TEST_F(SnmpTypesTest, NoSnmpObjectIsStored)
{
	for (const TypeRow& row : kTypes)
		EXPECT_FALSE(make(row.index)->isStored()) << row.name;
}

TEST_F(SnmpTypesTest, InterfaceIsEnabledExactlyWhenAdminStatusIsUp)
{
	struct Case {
		uint32_t adminStatus;
		bool enabled;
	} cases[] = {{1, true}, {2, false}, {3, false}, {0, false}};
	for (const Case& c : cases) {
		SnmpInterface i;
		i.adminStatus = c.adminStatus;
		EXPECT_EQ(i.isEnabled(), c.enabled) << c.adminStatus;
		// The device decides: setEnabled leaves the status alone.
		i.setEnabled(!c.enabled);
		EXPECT_EQ(i.adminStatus, c.adminStatus);
	}
}

TEST_F(SnmpTypesTest, OtherKindsAreAlwaysEnabled)
{
	for (const TypeRow& row : kTypes) {
		if (row.index == TypeIndex::SnmpInterface)
			continue;
		ref<BaseObject> o = make(row.index);
		o->setEnabled(false);
		EXPECT_TRUE(o->isEnabled()) << row.name;
	}
}

TEST_F(SnmpTypesTest, EveryFieldTravelsThroughAMessageWithEachMask)
{
	for (uint32_t mask : {MASK_CLIENT, MASK_READ, MASK_STORE}) {
		for (const TypeRow& row : kTypes) {
			SCOPED_TRACE(std::string(row.name) + " mask " + std::to_string(mask));
			const ObjectInterface* t = reg.at(row.index);
			ref<BaseObject> a = make(row.index);
			uint32_t seed = 1;
			for (const auto& p : t->properties())
				fill(a.get(), *p, seed++);

			zt::message m;
			a->save(m, mask);
			EXPECT_EQ(m.size(), t->properties().size());
			// addr: an address, not a number
			EXPECT_EQ(m.kind(0x1080e9).value_or(zt::FieldKind::U32), zt::FieldKind::Be32);

			ref<BaseObject> b = make(row.index);
			b->load(m, mask);
			for (const auto& p : t->properties())
				EXPECT_TRUE(p->equal(a.get(), b.get())) << p->name;
		}
	}
}

TEST_F(SnmpTypesTest, LoadingChangesOnlyTheFieldsTheMessageHolds)
{
	SnmpRoute r;
	r.metric1 = 7;
	r.dest = 0x0100000a;
	zt::message m;
	m.insert(0x108ca3, uint32_t(9));            // metric1
	m.insert(0x108ca0, uint32_t(0x0200000a));   // dest sent as a number, not an address: ignored
	r.load(m, MASK_CLIENT);
	EXPECT_EQ(r.metric1, 9u);
	EXPECT_EQ(r.dest, 0x0100000au);
	EXPECT_EQ(r.ifIndex, BADID);
}

}  // namespace
