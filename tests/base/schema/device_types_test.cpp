// The device, group, type, network, service, probe and agent types: their
// field lists, ids, flags, defaults and masks, and what their classes
// add (enabling, ordering, the network's map element, service durations).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <arpa/inet.h>

#include "base/object/interface.h"
#include "base/schema/device_types.h"
#include "base/schema/registration.h"
#include "platform/courier/clock.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"

namespace {

using namespace wardex::test;

// Compares what seven register functions put in the registry with tables written out by hand. The
// fixture hands those functions to SchemaTest; the tests then reach a type through type() and one
// field through field(), whose descriptor gives key, flags, type code and text. Loops over
// kDeviceTypes cover whole types, while the case tables inside the tests pin single fields.
// Objects are built directly or with create(), changed through their members or load(), and judged
// by text(), save() or the members. A type added to kDeviceTypes also needs its register function
// in the constructor, and a test that depends on time must set its ManualClock before the object
// reads it.
class DeviceTypes : public SchemaTest {
protected:
	DeviceTypes()
		: SchemaTest({registerAgent, registerDevice, registerDeviceGroup, registerDeviceType, registerNetwork,
			  registerService, registerProbe})
	{
	}
};

// Each row supplies the type's index and name, its id block and the number of its own fields; the
// tests below take these from here instead of repeating them.
const std::vector<TypeCase> kDeviceTypes = typeCases({TypeIndex::Agent, TypeIndex::Device, TypeIndex::DeviceGroup,
	TypeIndex::DeviceType, TypeIndex::Network, TypeIndex::Service, TypeIndex::Probe});

// Fields whose id is not the next of their block: the stated exceptions.
const std::set<std::string> kDeviceIdsOutOfOrder = {"Device.talAgent", "Agent.paneloPort", "Probe.snmpProfileID"};

// The general rule is checked by the helper, which is told the exceptions by "Type.field" name.
// The excepted ids are then pinned to exact values, because the rising order says nothing about
// them.
TEST_F(DeviceTypes, OwnFieldIdsAreUniqueInTheirBlockAndRiseInRegistrationOrder)
{
	for (const TypeCase& c : kDeviceTypes) {
		SCOPED_TRACE(c.name);
		expectOwnIdsRiseInBlock(type(c.index), c.own, c.block, kDeviceIdsOutOfOrder);
	}
	struct IdCase {
		TypeIndex index;
		const char* field;
		uint32_t id;
	};
	// snmpAvailIfUp is pinned here although kDeviceIdsOutOfOrder does not name it: its id 0x1036C2
	// is one below that of snmpProfileID, which is registered just before it. With snmpProfileID
	// set aside, snmpAvailIfUp is back in rising order.
	const IdCase exceptions[] = {
		{TypeIndex::Device, "talAgent", 0x101F69},
		{TypeIndex::Agent, "paneloPort", 0x101393},
		{TypeIndex::Probe, "snmpProfileID", 0x1036C3},
		{TypeIndex::Probe, "snmpAvailIfUp", 0x1036C2},
	};
	for (const IdCase& c : exceptions)
		EXPECT_EQ(field(c.index, c.field).key, c.id) << c.field;
	// The out-of-order fields keep their place in the list.
	const auto& device = type(TypeIndex::Device).properties();
	// The 2 skips the fields that stand before the type's own, so 34 is a zero-based place among
	// the own fields. A field registered earlier in Device moves both of these places.
	EXPECT_EQ(device[2 + 34]->name, "talConnected");
	EXPECT_EQ(device[2 + 35]->name, "talAgent");
	const auto& probe = type(TypeIndex::Probe).properties();
	EXPECT_EQ(probe[2 + 18]->name, "snmpProfileID");
	EXPECT_EQ(probe[2 + 19]->name, "snmpAvailIfUp");
}

// The own fields whose flags are not 4 (ordinary configuration).
const std::set<std::string> kDeviceStatusFields = {
	"Device.passwordCopy",
	"Device.netMapIDs",
	"Device.netMapElementIDs",
	"Device.status",
	"Device.servicesCount",
	"Device.servicesUnknown",
	"Device.servicesUp",
	"Device.servicesUnstable",
	"Device.servicesDown",
	"Device.servicesAcked",
	"Device.talConnected",
	"Device.talAgent",
	"Device.talStatus",
	"Device.talVersion",
	"Device.talArch",
	"Device.talBoard",
	"Device.talUpgradeStatus",
	"Device.talPackages",
	"Service.problemDescription",
};
// Expects exactly one flag value per own field, so a field carrying a further flag bit fails too.
// A new status field has to be added to kDeviceStatusFields, or it is expected to be
// configuration.
TEST_F(DeviceTypes, FlagsAreConfigurationExceptStatusFieldsAndSecretsAreShownMasked)
{
	for (const TypeCase& c : kDeviceTypes) {
		const auto& props = type(c.index).properties();
		// Own fields are the last c.own entries of the list: with 40 entries of which 38 are own,
		// the loop starts at index 2. The count must not exceed the list's size, since the
		// subtraction is unsigned.
		for (size_t i = props.size() - c.own; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			std::string name = std::string(c.name) + "." + p.name;
			EXPECT_EQ(p.flags, kDeviceStatusFields.count(name) ? PROP_FLAG_STATUS : PROP_FLAG_CONFIG) << name;
		}
	}
	Device device;
	device.pwd = "hunter2";
	// The second argument asks for the masked form. Seven characters come out as three asterisks,
	// so the text does not give away the length either; without the argument the plain value is
	// returned.
	EXPECT_EQ(field(TypeIndex::Device, "pwd").text(&device, true), "***");
	EXPECT_EQ(field(TypeIndex::Device, "pwd").text(&device), "hunter2");
	// Secret fields are still stored.
	zt::message row;
	// Masking belongs to text() and not to save(): the stored row must carry the plain value, or
	// the password would be lost at the next load.
	device.save(row, MASK_STORE);
	EXPECT_EQ(row.get<std::string>(field(TypeIndex::Device, "pwd").key), "hunter2");
}

// The first loop proves that kind and type code agree, which a field with the wrong code could
// still pass if its kind matched that code. The table therefore pins the codes themselves for a
// selection of fields.
TEST_F(DeviceTypes, FieldsTravelAsTheirTypeCodeSays)
{
	for (const TypeCase& c : kDeviceTypes)
		for (const auto& p : type(c.index).properties())
			EXPECT_EQ(p->kind, messageKindOf(p->type)) << c.name << "." << p->name;
	struct CodeCase {
		TypeIndex index;
		const char* field;
		uint32_t code;
	};
	// The times of Service differ on purpose in this table: timeSinceChanged is a date, a point in
	// time, while timeLastUp is a plain number whose text is a duration.
	const CodeCase cases[] = {
		{TypeIndex::Device, "addresses", PROP_IP_LIST},
		{TypeIndex::Device, "dnsNames", PROP_STRING_LIST},
		{TypeIndex::Device, "macs", PROP_RAW},
		{TypeIndex::Device, "typeID", PROP_ID},
		{TypeIndex::Device, "netMapIDs", PROP_U32_LIST},
		{TypeIndex::Agent, "uniqueID", PROP_RAW},
		{TypeIndex::Agent, "address", PROP_IP},
		{TypeIndex::Agent, "origID", PROP_U32},
		{TypeIndex::Network, "subnets", PROP_IP_LIST},
		{TypeIndex::Service, "value", PROP_U64},
		{TypeIndex::Service, "timeSinceChanged", PROP_DATE},
		{TypeIndex::Service, "timeLastUp", PROP_U32},
		{TypeIndex::Probe, "typeID", PROP_ID},
		{TypeIndex::Probe, "dnsAddresses", PROP_IP_LIST},
		{TypeIndex::Probe, "snmpOid", PROP_U32_LIST},
		{TypeIndex::Probe, "snmpValueIP", PROP_IP},
		{TypeIndex::Probe, "snmpValueBigNumber", PROP_U64},
		{TypeIndex::Probe, "logicProbeIDs", PROP_U32_LIST},
	};
	for (const CodeCase& c : cases)
		EXPECT_EQ(field(c.index, c.field).type, c.code) << c.field;
}

// The texts are what the field's convertor prints, so the same number can look different: an unset
// reference reads "badid", while sys-nextID, which also starts at BADID, reads "4294967295". The
// default of logicProbeIDs is a list with that one entry, not an empty list. The table is a
// selection; Device.servicesUp, for one, has no row.
const DefaultText kDeviceDefaults[] = {
	{TypeIndex::Device, "addresses", ""},
	{TypeIndex::Device, "dnsNames", ""},
	{TypeIndex::Device, "lookup", "none"},
	{TypeIndex::Device, "lookupInterval", "60"},
	{TypeIndex::Device, "macs", ""},
	{TypeIndex::Device, "macLookup", "ip to mac"},
	{TypeIndex::Device, "user", "admin"},
	{TypeIndex::Device, "pwd", ""},
	{TypeIndex::Device, "passwordCopy", ""},
	{TypeIndex::Device, "secureMode", "yes"},
	{TypeIndex::Device, "talmor", "no"},
	{TypeIndex::Device, "wardexServer", "no"},
	{TypeIndex::Device, "typeID", "badid"},
	{TypeIndex::Device, "agentID", "badid"},
	{TypeIndex::Device, "snmpProfileID", "badid"},
	{TypeIndex::Device, "netMapIDs", ""},
	{TypeIndex::Device, "probeEnabled", "yes"},
	{TypeIndex::Device, "probeInterval", "0"},
	{TypeIndex::Device, "probeTimeout", "0"},
	{TypeIndex::Device, "probeDownCount", "0"},
	{TypeIndex::Device, "notifyUse", "no"},
	{TypeIndex::Device, "notifyIDs", ""},
	{TypeIndex::Device, "parentIDs", ""},
	{TypeIndex::Device, "customField1", ""},
	{TypeIndex::Device, "status", "unknown"},
	{TypeIndex::Device, "servicesCount", "0"},
	{TypeIndex::Device, "talConnected", "no"},
	{TypeIndex::Device, "talAgent", "no"},
	{TypeIndex::Device, "talStatus", ""},
	{TypeIndex::Service, "enabled", "yes"},
	{TypeIndex::Service, "deviceID", "badid"},
	{TypeIndex::Service, "agentID", "badid"},
	{TypeIndex::Service, "probeID", "badid"},
	{TypeIndex::Service, "probePort", "0"},
	{TypeIndex::Service, "probeInterval", "0"},
	{TypeIndex::Service, "notifyUse", "no"},
	{TypeIndex::Service, "acked", "no"},
	{TypeIndex::Service, "history", "yes"},
	{TypeIndex::Service, "dataSourceID", "badid"},
	{TypeIndex::Service, "status", "unknown"},
	{TypeIndex::Service, "value", "0"},
	{TypeIndex::Service, "timeLastUp", "00:00:00"},
	{TypeIndex::Service, "timeLastDown", "00:00:00"},
	{TypeIndex::Service, "timePrevUp", "00:00:00"},
	{TypeIndex::Service, "timePrevDown", "00:00:00"},
	{TypeIndex::Service, "probesDown", "0"},
	{TypeIndex::Service, "problemDescription", ""},
	{TypeIndex::Probe, "typeID", "badid"},
	{TypeIndex::Probe, "agentID", "badid"},
	{TypeIndex::Probe, "defaultPort", "0"},
	{TypeIndex::Probe, "icmpSize", "56"},
	{TypeIndex::Probe, "icmpTtl", "64"},
	{TypeIndex::Probe, "icmpRetryCount", "3"},
	{TypeIndex::Probe, "icmpRetryInterval", "1000"},
	{TypeIndex::Probe, "randomProbability", "50"},
	{TypeIndex::Probe, "tcpOnlyConnect", "no"},
	{TypeIndex::Probe, "tcpSend1", ""},
	{TypeIndex::Probe, "dnsAddresses", ""},
	{TypeIndex::Probe, "snmpProfileID", "badid"},
	{TypeIndex::Probe, "snmpAvailIfUp", "no"},
	{TypeIndex::Probe, "snmpOid", ""},
	{TypeIndex::Probe, "snmpOidType", ""},        // 0 is no ASN.1 tag of the table
	{TypeIndex::Probe, "snmpCompareMethod", ""},  // the methods start at 1
	{TypeIndex::Probe, "snmpValueNumber", "0"},
	{TypeIndex::Probe, "snmpValueIP", "0.0.0.0"},
	{TypeIndex::Probe, "snmpValueBigNumber", "0"},
	{TypeIndex::Probe, "snmpValueOid", ""},
	{TypeIndex::Probe, "logicType", "and"},
	{TypeIndex::Probe, "logicProbeIDs", "4294967295"},
	{TypeIndex::Probe, "functionAvailable", "1"},
	{TypeIndex::Probe, "functionError", "\"\""},
	{TypeIndex::Probe, "functionValue", "2 + 2"},
	{TypeIndex::Probe, "functionUnit", ""},
	{TypeIndex::Agent, "parentID", "badid"},
	{TypeIndex::Agent, "enabled", "yes"},
	{TypeIndex::Agent, "address", "0.0.0.0"},
	{TypeIndex::Agent, "paneloPort", "8291"},
	{TypeIndex::Agent, "user", "admin"},
	{TypeIndex::Agent, "secure", "yes"},
	{TypeIndex::DeviceType, "sys-nextID", "4294967295"},
	{TypeIndex::DeviceType, "imageID", "badid"},
	{TypeIndex::DeviceType, "imageScale", "100"},
	{TypeIndex::DeviceType, "url", "http://[Device.FirstAddress]"},
	{TypeIndex::Network, "subnets", ""},
	{TypeIndex::Network, "netMapID", "badid"},
	{TypeIndex::Network, "netMapElementID", "badid"},
	{TypeIndex::DeviceGroup, "deviceIDs", ""},
};

TEST_F(DeviceTypes, NewObjectsHaveTheirDefaults) { expectDefaultTexts(reg, kDeviceDefaults); }

TEST_F(DeviceTypes, NewServiceChangedWhenItWasMade)
{
	// The clock must be in place before the Service is constructed, because the constructor takes
	// the time from it. The second argument is wall time in milliseconds, so 1577934245000 becomes
	// 1577934245 in the field.
	zt::ManualClock clock(1000000, 1577934245000);  // 2020-01-02 03:04:05 UTC
	Service service;
	EXPECT_EQ(service.timeSinceChanged, 1577934245u);
	EXPECT_EQ(field(TypeIndex::Service, "timeSinceChanged").text(&service), "Jan/02/2020 03:04:05");
}

TEST_F(DeviceTypes, FieldTextsUseTheirConvertors)
{
	Device device;
	// Two hardware addresses of six bytes each, packed without a separator. The explicit length 12
	// is needed because the first byte is zero, which would otherwise end the string at once.
	device.macs = std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb", 12);
	device.addresses = {inet_addr("10.0.0.1"), inet_addr("192.168.1.2")};
	// Status numbers are specific to the type: 2 is "partially down" for a device, but stands for
	// down in a service.
	device.status = 2;
	EXPECT_EQ(field(TypeIndex::Device, "macs").text(&device), "00:11:22:33:44:55, 66:77:88:99:AA:BB");
	EXPECT_EQ(field(TypeIndex::Device, "addresses").text(&device), "10.0.0.1, 192.168.1.2");
	EXPECT_EQ(field(TypeIndex::Device, "status").text(&device), "partially down");

	Network network;
	network.subnets = {inet_addr("10.0.0.0"), inet_addr("255.255.255.0"), inet_addr("172.16.0.0"),
		inet_addr("255.240.0.0")};
	EXPECT_EQ(field(TypeIndex::Network, "subnets").text(&network), "10.0.0.0/24, 172.16.0.0/12");

	Service service;
	// 90061 = 86400 + 3600 + 60 + 1 seconds, so every part of the printed duration is 1 and a
	// mixed-up unit would show.
	service.timeLastUp = 90061;
	service.status = 4;
	EXPECT_EQ(field(TypeIndex::Service, "timeLastUp").text(&service), "1d 01:01:01");
	EXPECT_EQ(field(TypeIndex::Service, "status").text(&service), "unstable");

	Probe probe;
	probe.snmpCompareMethod = 7;
	// 65 is 0x41, the ASN.1 tag that SNMP gives to counters.
	probe.snmpOidType = 65;
	EXPECT_EQ(field(TypeIndex::Probe, "snmpCompareMethod").text(&probe), "match regexp");
	EXPECT_EQ(field(TypeIndex::Probe, "snmpOidType").text(&probe), "counter");
}

TEST_F(DeviceTypes, SaveAndLoadTakeTheFieldsTheirMasksSelect)
{
	for (const TypeCase& c : kDeviceTypes) {
		const ObjectInterface& t = type(c.index);
		for (uint32_t mask : {MASK_CLIENT, MASK_READ, MASK_STORE})
			checkRoundTrip(t, mask, mask);
		// Pairs what a client may read with what it may set: status fields are part of the first
		// but not of the second, so they must keep their defaults.
		checkRoundTrip(t, MASK_READ, MASK_CLIENT);
	}
}

TEST_F(DeviceTypes, ClientSetsEngineKeptServiceFieldsButNotStatusOnes)
{
	struct SetCase {
		TypeIndex index;
		const char* field;
		bool taken;
	};
	// What decides is the field's flag, not who normally computes it. Service.status is flagged as
	// configuration and is taken, whereas Device.servicesUp is a status field and is ignored.
	const SetCase cases[] = {
		{TypeIndex::Service, "status", true},
		{TypeIndex::Service, "timeLastUp", true},
		{TypeIndex::Service, "probesDown", true},
		{TypeIndex::Service, "problemDescription", false},
		{TypeIndex::Device, "servicesUp", false},
		{TypeIndex::Device, "talVersion", false},
		{TypeIndex::Device, "passwordCopy", false},
		{TypeIndex::Device, "pwd", true},
	};
	for (const SetCase& c : cases) {
		const ObjectProperty& p = field(c.index, c.field);
		ref<BaseObject> o(type(c.index).create());
		zt::message set;
		// The value has to be inserted as the kind the field travels as. This handles strings and
		// 32-bit numbers, so a row for a field of another kind needs its own branch.
		if (p.kind == MsgKind::String)
			set.insert(p.key, std::string("3"));
		else
			set.insert(p.key, uint32_t(3));
		o->load(set, MASK_CLIENT);
		// A field counts as taken when it differs from the prototype, so the value 3 must not be
		// the default of any field in the table.
		EXPECT_EQ(!p.equal(o.get(), type(c.index).prototype()), c.taken) << c.field;
	}
}

TEST_F(DeviceTypes, EnabledFollowsTheTypesOwnFlag)
{
	struct EnableCase {
		TypeIndex index;
		const char* field;
	};
	const EnableCase cases[] = {
		{TypeIndex::Device, "probeEnabled"},
		{TypeIndex::Service, "enabled"},
		{TypeIndex::Agent, "enabled"},
	};
	for (const EnableCase& c : cases) {
		SCOPED_TRACE(c.field);
		ref<BaseObject> o(type(c.index).create());
		const ObjectProperty& p = field(c.index, c.field);
		// Refers to the field's storage inside the object, so it is valid while o lives, and the
		// cast requires a bool field. Writing through it below shows that isEnabled() reads the
		// field itself and not a copy kept by setEnabled().
		bool& flag = *static_cast<bool*>(p.valueIn(o.get()));
		EXPECT_TRUE(o->isEnabled());
		o->setEnabled(false);
		EXPECT_FALSE(flag);
		EXPECT_FALSE(o->isEnabled());
		flag = true;
		EXPECT_TRUE(o->isEnabled());
	}
	// Types without such a flag are always enabled.
	ref<BaseObject> group(type(TypeIndex::DeviceGroup).create());
	group->setEnabled(false);
	EXPECT_TRUE(group->isEnabled());
}

TEST_F(DeviceTypes, DeviceTypeIsAnOrderedObject)
{
	ref<BaseObject> o(type(TypeIndex::DeviceType).create());
	// Goes through create() so that the cast tests the object the registry really makes, not one
	// whose class is already known here.
	auto* ordered = dynamic_cast<OrderedObject*>(o.get());
	ASSERT_NE(ordered, nullptr);
	EXPECT_EQ(ordered->nextId, BADID);
	EXPECT_EQ(type(TypeIndex::DeviceType).properties()[2]->name, "sys-nextID");
}

// Reports its own destruction through the caller's bool, which must therefore outlive it. The test
// declares the flag before the reference for that reason.
struct TrackedElement : BaseObject {
	bool* gone;
	explicit TrackedElement(bool* g) : gone(g) {}
	~TrackedElement() override { *gone = true; }
};

TEST_F(DeviceTypes, NetworkHoldsItsMapElementAndCopiesShareIt)
{
	bool gone = false;
	ref<BaseObject> element(new TrackedElement(&gone));
	{
		ref<Network> network(new Network);
		EXPECT_FALSE(network->mapElement);
		network->mapElement = element;
		network->netMapID = 12;
		ref<Network> copy(new Network);
		copy->copyFrom(*network);
		EXPECT_EQ(copy->mapElement.get(), element.get());
		EXPECT_EQ(copy->netMapID, 12u);
		// Three holders: the test's own reference, the network and its copy. copyFrom() shares the
		// element instead of cloning it, so when the block ends both networks release it and the
		// count falls to 1.
		EXPECT_EQ(element->refCount(), 3u);
	}
	// Destroying the networks let go of the element.
	EXPECT_EQ(element->refCount(), 1u);
	element.reset();
	EXPECT_TRUE(gone);
}

TEST_F(DeviceTypes, ServiceViewBringsDurationsUpToNowOnEveryLoad)
{
	// now 10000; changed at 9000; previous up at 8000, previous down at 7000.
	struct DurationCase {
		uint32_t status;
		uint32_t up;
		uint32_t down;
	};
	// With status 1, up is 9000 - 8000 = 1000 and down is 10000 - 7000 = 3000. With status 2 the
	// ends swap: up is 10000 - 8000 = 2000 and down is 9000 - 7000 = 2000. The state the service
	// is in now decides which duration stops at the last change.
	const DurationCase cases[] = {
		{0, 2000, 3000},  // unknown: both counted to now
		{1, 1000, 3000},  // up: up counted to the last change, down to now
		{2, 2000, 2000},  // down: up counted to now, down to the last change
		{3, 2000, 2000},  // acked: as down
		{4, 1000, 3000},  // unstable: as up
	};
	zt::ManualClock clock(1000000, 10000000);  // wall time 10000 s
	for (const DurationCase& c : cases) {
		SCOPED_TRACE(c.status);
		// A new view for each case keeps durations from the previous status out of the result.
		ServiceView view;
		zt::message m;
		m.insert(field(TypeIndex::Service, "status").key, c.status);
		m.insert(field(TypeIndex::Service, "timeSinceChanged").key, uint32_t(9000));
		m.insert(field(TypeIndex::Service, "timePrevUp").key, uint32_t(8000));
		m.insert(field(TypeIndex::Service, "timePrevDown").key, uint32_t(7000));
		// The durations are worked out during load(), so all four fields must be in the message
		// before this call.
		view.load(m, MASK_READ);
		EXPECT_EQ(view.upDuration, c.up);
		EXPECT_EQ(view.downDuration, c.down);
	}
	// A plain service derives nothing.
	Service service;
	zt::message m;
	m.insert(field(TypeIndex::Service, "timePrevUp").key, uint32_t(8000));
	service.load(m, MASK_READ);
	// The duration members exist in Service too, but its load() leaves them at zero. Had it
	// derived them as the view does, the unknown status and the clock still at 10000 would give
	// 2000 here.
	EXPECT_EQ(service.upDuration, 0u);
}

}  // namespace
