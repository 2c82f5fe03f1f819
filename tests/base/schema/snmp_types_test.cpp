// The SNMP table types: their registration (names, numbers, field lists and
// ids), defaults, the never-stored and enabled rules, and save/load through
// messages.
#include "base/schema/snmp_types.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/schema/registration.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"

namespace {

using namespace wardex::test;

// One expected type. The whole field list is one text, so a renamed, moved, added or retyped field
// changes it and the difference shows in the failure.
struct SnmpTypeRow {
	TypeIndex index;
	const char* name;
	const char* fields;  // the own fields in order, "name:code"
};

// Position matters: an own field's id follows from its place in its row, so a field put in the
// middle moves the ids of those after it. Neighbouring literals join, so a line that is continued
// needs its trailing space.
const SnmpTypeRow kSnmpTypes[] = {
	{TypeIndex::SnmpObject, "Snmp Object", "agentID:id addr:ip oid:u32list updateTime:u32"},
	{TypeIndex::SnmpInterface, "Snmp Interface",
		"ifIndex:u32 type:u32 mtu:u32 speed:u64 physAddress:str adminStatus:u32 operStatus:u32 lastChange:u32 "
		"inOctets:u32 inUnicastPackets:u32 inNonUnicastPackets:u32 inDiscards:u32 inErrors:u32 inUnknownProtos:u32 "
		"outOctets:u32 outUnicastPackets:u32 outNonUnicastPackets:u32 outDiscards:u32 outErrors:u32 "
		"outQueueLen:u32 mediaOid:u32list inOctetsRate:u64 inUnicastPacketsRate:u32 inNonUnicastPacketsRate:u32 "
		"inDiscardsRate:u32 inErrorsRate:u32 inUnknownProtosRate:u32 outOctetsRate:u64 "
		"outUnicastPacketsRate:u32 outNonUnicastPacketsRate:u32 outDiscardsRate:u32 outErrorsRate:u32"},
	{TypeIndex::SnmpIp, "Snmp Ip", "address:ip netmask:ip ifIndex:u32 broadcast:ip reasmMaxSize:u32"},
	{TypeIndex::SnmpRoute, "Snmp Route",
		"dest:ip mask:ip ifIndex:u32 metric1:u32 metric2:u32 metric3:u32 metric4:u32 nextHop:ip type:u32 "
		"proto:u32 age:u32 metric5:u32 info:u32list"},
	{TypeIndex::SnmpArp, "Snmp Arp", "ifIndex:u32 physAddress:str address:ip type:u32"},
	{TypeIndex::SnmpBridgeFdbEntry, "Snmp Bridge Fdb Entry", "address:str port:u32 status:u32"},
	{TypeIndex::SnmpStorage, "Snmp Storage",
		"idx:u32 type:u32list allocationUnits:u32 size:u32 used:u32 allocationFailures:u32 sizeBytes:u64 "
		"usedBytes:u64"},
	{TypeIndex::SnmpCpu, "Snmp Cpu", "type:u32list load:u32"},
	{TypeIndex::SnmpWirelessStation, "Snmp Wireless Station",
		"idx:u32 txRate:u32 rxRate:u32 strength:u32 ssid:str bssid:str freq:u32"},
	{TypeIndex::SnmpRegistrationTableEntry, "Snmp Registration Table Entry",
		"mac:str iface:u32 strength:u32 txBytes:u32 rxBytes:u32 txPackets:u32 rxPackets:u32 txRate:u32 "
		"rxRate:u32"},
	{TypeIndex::SnmpQueue, "Snmp Queue",
		"src:ip srcMask:ip dst:ip dstMask:ip iface:u32 bytesIn:u32 bytesOut:u32 packetsIn:u32 packetsOut:u32"},
	{TypeIndex::SnmpDhcpLease, "Snmp Dhcp Lease",
		"address:ip subnet:ip range:u32 type:u32 timeRemaining:u32 allowedProtocol:u32 servedProtocol:u32 "
		"physicalAddress:str clientID:str hostName:str domainName:str"},
};

class SnmpTypesTest : public SchemaTest {
protected:
	SnmpTypesTest() : SchemaTest({registerSnmpTypes}) {}
};

TEST_F(SnmpTypesTest, OwnFieldsFollowTheTablesWithIdsNumberedInTheTypesBlock)
{
	for (const SnmpTypeRow& row : kSnmpTypes) {
		SCOPED_TRACE(row.name);
		const auto& props = reg.at(row.index)->properties();
		const RegisteredType& registered = registeredType(row.index);
		// The type table counts all fields and the own ones; the difference is the index where the
		// own fields start, since a parent's fields come first.
		const size_t inherited = registered.all - registered.own;
		std::string fields;
		std::set<uint32_t> keys;
		for (size_t i = 0; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			// Inherited keys enter the set as well, so an own key that repeats a parent's fails.
			EXPECT_TRUE(keys.insert(p.key).second) << p.name << " repeats a key";
			EXPECT_EQ(p.flags, PROP_FLAG_CONFIG) << p.name;
			EXPECT_EQ(p.kind, messageKindOf(p.type)) << p.name;
			EXPECT_NE(p.convertor.get(), nullptr) << p.name;
			if (i < inherited)
				continue;
			// Ids run on without gaps from the block's start: metric1 is the fourth own field of
			// Snmp Route, in block 36, so its id is 0x100000 + 36000 + 3 = 0x108ca3.
			EXPECT_EQ(p.key, 0x100000 + 1000 * registered.block + (i - inherited)) << p.name;
			fields += (fields.empty() ? "" : " ") + p.name + ":" + typeCodeName(p.type);
		}
		EXPECT_EQ(fields, row.fields);
	}
}

TEST_F(SnmpTypesTest, NewObjectsStartAtZeroExceptTheirIndexesAndAgent)
{
	// The index field of each table that has one holds BADID, as does the agent.
	const std::map<TypeIndex, std::string> indexes = {
		{TypeIndex::SnmpInterface, "ifIndex"},
		{TypeIndex::SnmpIp, "ifIndex"},
		{TypeIndex::SnmpRoute, "ifIndex"},
		{TypeIndex::SnmpArp, "ifIndex"},
		{TypeIndex::SnmpStorage, "idx"},
		{TypeIndex::SnmpWirelessStation, "idx"},
	};
	for (const SnmpTypeRow& row : kSnmpTypes) {
		SCOPED_TRACE(row.name);
		// The helper compares id and name on the object itself, so the walk leaves sys-id and
		// sys-name out.
		NewObjectDefaults d{.values = {}, .badIdFields = {"agentID"}, .skipped = {"sys-id", "sys-name"}};
		if (auto it = indexes.find(row.index); it != indexes.end())
			d.badIdFields.insert(it->second);
		expectNewObjectsHold(type(row.index), d);
	}
}

TEST_F(SnmpTypesTest, DefaultsReadAsTextThroughTheFieldsConvertors)
{
	// BADID is 4294967295. A field of code u32 shows that number, while agentID, of code id, shows
	// the word badid for the same value.
	const DefaultText cases[] = {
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
	expectDefaultTexts(reg, cases);
}

TEST_F(SnmpTypesTest, NoSnmpObjectIsStored)
{
	for (const SnmpTypeRow& row : kSnmpTypes)
		EXPECT_FALSE(make(row.index)->isStored()) << row.name;
}

TEST_F(SnmpTypesTest, InterfaceIsEnabledExactlyWhenAdminStatusIsUp)
{
	struct Case {
		uint32_t adminStatus;
		// Only 1 enables. A new interface holds 0, so it reads as disabled until a status arrives.
		bool enabled;
	} cases[] = {{1, true}, {2, false}, {3, false}, {0, false}};
	for (const Case& c : cases) {
		SnmpInterface i;
		i.adminStatus = c.adminStatus;
		EXPECT_EQ(i.isEnabled(), c.enabled) << c.adminStatus;
		// The device decides: setEnabled leaves the status alone.
		i.setEnabled(!c.enabled);
		// The call asked for the opposite of the present state, so a setEnabled that wrote the
		// status would show here.
		EXPECT_EQ(i.adminStatus, c.adminStatus);
	}
}

TEST_F(SnmpTypesTest, OtherKindsAreAlwaysEnabled)
{
	for (const SnmpTypeRow& row : kSnmpTypes) {
		if (row.index == TypeIndex::SnmpInterface)
			continue;
		ref<BaseObject> o = make(row.index);
		// Disabling is the request that must have no effect; asking for true would prove nothing.
		o->setEnabled(false);
		EXPECT_TRUE(o->isEnabled()) << row.name;
	}
}

TEST_F(SnmpTypesTest, EveryFieldTravelsThroughAMessageWithEachMask)
{
	for (uint32_t mask : {MASK_CLIENT, MASK_READ, MASK_STORE}) {
		for (const SnmpTypeRow& row : kSnmpTypes) {
			SCOPED_TRACE(std::string(row.name) + " mask " + std::to_string(mask));
			const ObjectInterface* t = reg.at(row.index);
			ref<BaseObject> a = make(row.index);
			perturb(a.get());

			zt::message m;
			a->save(m, mask);
			// One message entry per field means that the mask selects them all and no two share a
			// key. The address checked next has key 0x100000 + 1000 * 33 + 1, the second own field
			// of Snmp Object; value_or falls back to U32, so an absent entry fails too.
			EXPECT_EQ(m.size(), t->properties().size());
			// addr: an address, not a number
			EXPECT_EQ(m.kind(0x1080e9).value_or(zt::FieldKind::U32), zt::FieldKind::Be32);

			// b starts from the defaults, which perturb moved a away from, so fields that compare
			// equal must have come through the message.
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
	// In memory order on a little-endian machine these are the bytes 10, 0, 0, 1, the form in
	// which an address field holds its value.
	r.dest = 0x0100000a;
	zt::message m;
	m.insert(0x108ca3, uint32_t(9));           // metric1
	m.insert(0x108ca0, uint32_t(0x0200000a));  // dest sent as a number, not an address: ignored
	r.load(m, MASK_CLIENT);
	EXPECT_EQ(r.metric1, 9u);
	EXPECT_EQ(r.dest, 0x0100000au);
	// No entry for ifIndex was sent, so it keeps the BADID it was built with.
	EXPECT_EQ(r.ifIndex, BADID);
}

}  // namespace
