// The configuration, history, file, tool, note, version and log-entry types:
// their field lists, ids, flags, defaults and masks, and what their classes
// add (storing, the configuration's receipt moment, the File data field).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/object/interface.h"
#include "base/schema/config_types.h"
#include "base/schema/file_content.h"
#include "base/schema/map_types.h"
#include "base/schema/registration.h"
#include "platform/courier/clock.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"

namespace {

using namespace wardex::test;

// File with no files folder: its "data" field writes nothing here.
void registerFileNowhere(ObjectBase& reg)
{
	// Being static, the folder outlives every registry the tests build, so a reference kept to it
	// at registration stays valid.
	static const FilesFolder none;
	registerFile(reg, none);
}

// Hands the base fixture the functions that register the types under test. Each takes only the
// registry, which is why File goes through registerFileNowhere: registerFile needs a folder as its
// second argument.
class ConfigTypes : public SchemaTest {
protected:
	ConfigTypes()
		: SchemaTest({registerHistoryAction, registerServerConfiguration, registerLogEntry, registerNote,
			  registerFileNowhere, registerVersion, registerTool})
	{
	}
};

// The types that the field-wide tests below loop over. Each case carries the type's name, its id
// block and the number of fields it adds itself, so a type left out here escapes the id, flag,
// type code and round-trip checks.
const std::vector<TypeCase> kConfigTypes = typeCases({TypeIndex::HistoryAction, TypeIndex::ServerConfiguration,
	TypeIndex::LogEntry, TypeIndex::Note, TypeIndex::File, TypeIndex::Version, TypeIndex::Tool});

// Fields whose id is not the next of their block: the stated exceptions.
const std::set<std::string> kConfigIdsOutOfOrder = {"Server Configuration.discoverBlackList"};

// The general rule is checked for each type with the one listed exception, then a few keys are
// compared with fixed numbers. Keys identify fields in messages, so adding a field in the middle
// of a type must not renumber those after it.
TEST_F(ConfigTypes, OwnFieldIdsAreUniqueInTheirBlockAndRiseInRegistrationOrder)
{
	for (const TypeCase& c : kConfigTypes) {
		SCOPED_TRACE(c.name);
		expectOwnIdsRiseInBlock(type(c.index), c.own, c.block, kConfigIdsOutOfOrder);
	}
	// File data has no message value, so no id.
	EXPECT_EQ(field(TypeIndex::File, "data").kind, MsgKind::None);
	// The exception's key is pinned exactly, because the order check excuses it: it lies 0x78
	// above uniqueID, the other pinned key of the same type.
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "discoverBlackList").key, 0x101018u);
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "uniqueID").key, 0x100FA0u);
	EXPECT_EQ(field(TypeIndex::Tool, "type").key, 0x107530u);
}

// The own fields whose flags are not 4 (ordinary configuration).
struct FlagCase {
	TypeIndex index;
	const char* field;
	uint32_t flags;
};

// A field missing from this table is expected to have PROP_FLAG_CONFIG. A new status or internal
// field in one of these types therefore needs a row here, or the flags test fails on it.
const FlagCase kFlags[] = {
	{TypeIndex::ServerConfiguration, "localAddrs", PROP_FLAG_STATUS},
	{TypeIndex::ServerConfiguration, "statsTx", PROP_FLAG_STATUS},
	{TypeIndex::ServerConfiguration, "statsRx", PROP_FLAG_STATUS},
	{TypeIndex::ServerConfiguration, "currentSeconds", PROP_FLAG_STATUS},
	{TypeIndex::ServerConfiguration, "currentMSeconds", PROP_FLAG_STATUS},
	{TypeIndex::ServerConfiguration, "timeZoneHistory", 0x80000002},
	{TypeIndex::ServerConfiguration, "lastChartMaintenanceTime", PROP_FLAG_INTERNAL},
	{TypeIndex::File, "fullName", PROP_FLAG_STATUS},
	{TypeIndex::File, "type", PROP_FLAG_STATUS},
	{TypeIndex::File, "size", PROP_FLAG_STATUS},
	{TypeIndex::File, "creationTime", PROP_FLAG_STATUS},
	{TypeIndex::File, "modificationTime", PROP_FLAG_STATUS},
	{TypeIndex::File, "packageName", PROP_FLAG_STATUS},
	{TypeIndex::File, "packageVersion", PROP_FLAG_STATUS},
	{TypeIndex::File, "packageArch", PROP_FLAG_STATUS},
};

// Only the fields a type adds are checked, not the inherited ones. Each starts with the ordinary
// expectation and takes another only if the table names it.
TEST_F(ConfigTypes, FlagsAreConfigurationExceptStatusAndInternalFields)
{
	for (const TypeCase& c : kConfigTypes) {
		const auto& props = type(c.index).properties();
		// A type's own fields come last in its list, after the inherited ones: with 10 properties
		// of which 3 are own, the loop checks indexes 7, 8 and 9. The subtraction is unsigned, so
		// own must not exceed the size.
		for (size_t i = props.size() - c.own; i < props.size(); i++) {
			const ObjectProperty& p = *props[i];
			uint32_t expected = PROP_FLAG_CONFIG;
			// Type and name must both match, since names repeat between types: File's "type" is a
			// status field, while Tool's "type" is ordinary configuration.
			for (const FlagCase& f : kFlags)
				if (f.index == c.index && p.name == f.field)
					expected = f.flags;
			EXPECT_EQ(p.flags, expected) << c.name << "." << p.name;
		}
	}
}

// The loop covers inherited fields too and ties each one's message kind to its type code. The
// samples after it pin the codes themselves, which the loop cannot do: a field with a wrong code
// but a matching kind would pass it.
TEST_F(ConfigTypes, FieldsTravelAsTheirTypeCodeSays)
{
	for (const TypeCase& c : kConfigTypes)
		for (const auto& p : type(c.index).properties())
			EXPECT_EQ(p->kind, messageKindOf(p->type)) << c.name << "." << p->name;
	// A sample of the type codes the tables give.
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "uniqueID").type, uint32_t(PROP_RAW));
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "localAddrs").type, uint32_t(PROP_IP_LIST));
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "snmpProfileID").type, uint32_t(PROP_ID));
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "mapUpColor").type, uint32_t(PROP_COLOR));
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "mapDepColor").type, uint32_t(PROP_COLOR));
	// A shape travels as a plain number, so its default reads "0" or "3" in the table below, not a
	// name.
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "mapDeviceShape").type, uint32_t(PROP_U32));
	EXPECT_EQ(field(TypeIndex::ServerConfiguration, "statsTx").type, uint32_t(PROP_U64));
	EXPECT_EQ(field(TypeIndex::File, "data").type, uint32_t(PROP_NONE));
	EXPECT_EQ(field(TypeIndex::File, "modificationTime").type, uint32_t(PROP_DATE));
	EXPECT_EQ(field(TypeIndex::Note, "timeAdded").type, uint32_t(PROP_DATE));
	EXPECT_EQ(field(TypeIndex::LogEntry, "time").type, uint32_t(PROP_DATE));
	// This time is a plain number, unlike the date fields of Note and LogEntry, so its default
	// reads "0" in the table below.
	EXPECT_EQ(field(TypeIndex::HistoryAction, "time").type, uint32_t(PROP_U32));
}

// The text each field shows in a newly made object, which pins the default and the convertor's
// wording together. An id without a target reads "badid", a switch reads "yes" or "no", an
// enumeration reads as its label, such as "curved", and a rate includes its unit, as in "0 bps".
// Changing either a default or the way its type is written needs a matching change here.
const DefaultText kConfigDefaults[] = {
	{TypeIndex::ServerConfiguration, "uniqueID", ""},
	{TypeIndex::ServerConfiguration, "version", "0"},
	{TypeIndex::ServerConfiguration, "firstConnection", "no"},
	{TypeIndex::ServerConfiguration, "localAddrs", ""},
	{TypeIndex::ServerConfiguration, "snmpProfileID", "badid"},
	{TypeIndex::ServerConfiguration, "agentID", "0"},
	{TypeIndex::ServerConfiguration, "probeEnabled", "yes"},
	{TypeIndex::ServerConfiguration, "probeInterval", "30"},
	{TypeIndex::ServerConfiguration, "probeTimeout", "10"},
	{TypeIndex::ServerConfiguration, "probeDownCount", "5"},
	{TypeIndex::ServerConfiguration, "notifyIDs", ""},
	{TypeIndex::ServerConfiguration, "syslogEnabled", "yes"},
	{TypeIndex::ServerConfiguration, "syslogPort", "514"},
	{TypeIndex::ServerConfiguration, "snmpTrapEnabled", "yes"},
	{TypeIndex::ServerConfiguration, "snmpTrapPort", "162"},
	// Colours are written low byte first: 0x11D01B reads 1BD011.
	{TypeIndex::ServerConfiguration, "mapBackgroundColor", "FFFFFF"},
	{TypeIndex::ServerConfiguration, "mapAntialiasedGeometry", "no"},
	{TypeIndex::ServerConfiguration, "mapGradients", "yes"},
	{TypeIndex::ServerConfiguration, "mapLabelRefreshInterval", "10"},
	{TypeIndex::ServerConfiguration, "mapUpColor", "1BD011"},
	{TypeIndex::ServerConfiguration, "mapDownPartialColor", "FF8000"},
	{TypeIndex::ServerConfiguration, "mapDownCompleteColor", "FF0606"},
	{TypeIndex::ServerConfiguration, "mapUnknownColor", "D2D2D2"},
	{TypeIndex::ServerConfiguration, "mapAckedColor", "2B95FF"},
	{TypeIndex::ServerConfiguration, "mapNetworkColor", "FFFF53"},
	{TypeIndex::ServerConfiguration, "mapSubmapColor", "D2D2D2"},
	{TypeIndex::ServerConfiguration, "mapSubmapUpColor", "1BD011"},
	{TypeIndex::ServerConfiguration, "mapSubmapDownPartialColor", "FF8000"},
	{TypeIndex::ServerConfiguration, "mapSubmapDownCompleteColor", "FF0606"},
	{TypeIndex::ServerConfiguration, "mapSubmapAckedColor", "2B95FF"},
	{TypeIndex::ServerConfiguration, "mapStaticColor", "FFFFFF"},
	{TypeIndex::ServerConfiguration, "mapLinkColor", "000000"},
	{TypeIndex::ServerConfiguration, "mapLinkLabelColor", "E0E0E0"},
	{TypeIndex::ServerConfiguration, "mapLinkFullColor", "FF0000"},
	{TypeIndex::ServerConfiguration, "mapDeviceVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapDeviceLabel", "[Device.Name]\r\n[device_performance()][Device.ServicesDown]"},
	{TypeIndex::ServerConfiguration, "mapDeviceTooltip",
		"Device [Device.Name] ([Device.Type])\r\nIP: [Device.AddressesCommaList]\r\nMAC: "
		"[Device.MacAddressesCommaList]\r\n[services_info()][snmp_name()][snmp_description()][snmp_uptime()]"
		"[snmp_contact()][snmp_location()][tal_info()]Notes:\r\n[Device.NotesColumn]"},
	{TypeIndex::ServerConfiguration, "mapDeviceShape", "0"},
	{TypeIndex::ServerConfiguration, "mapNetworkVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapNetworkLabel", "[Network.SubnetsColumn]"},
	{TypeIndex::ServerConfiguration, "mapNetworkTooltip",
		"Network [Network.Name]\r\nSubnets: [Network.SubnetsCommaList]\r\nNotes:\r\n[Network.NotesColumn]"},
	{TypeIndex::ServerConfiguration, "mapNetworkShape", "3"},
	{TypeIndex::ServerConfiguration, "mapSubmapVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapSubmapLabel",
		"[NetMap.Name]\r\n[NetMap.DevicesCount] / [NetMap.DevicesPartiallyDownCount] / [NetMap.DevicesDownCount]"},
	{TypeIndex::ServerConfiguration, "mapSubmapTooltip",
		"Network Map [NetMap.Name]\r\nUp: [NetMap.DevicesUp]\r\nPartially down: [NetMap.DevicesPartiallyDown]\r\n"
		"Down: [NetMap.DevicesDown]\r\nAcked: [NetMap.DevicesAcked]\r\nUnknown: [NetMap.DevicesUnknown]\r\n"
		"Notes:\r\n[NetMap.NotesColumn]"},
	{TypeIndex::ServerConfiguration, "mapSubmapShape", "2"},
	{TypeIndex::ServerConfiguration, "mapStaticVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapStaticShape", "1"},
	{TypeIndex::ServerConfiguration, "mapLinkVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapLinkLabel",
		"[snmp_wireless_link_info()]Rx: [Interface.InBitRate][snmp_wireless_link_rx_rate()]\r\n"
		"Tx: [Interface.OutBitRate][snmp_wireless_link_tx_rate()]"},
	{TypeIndex::ServerConfiguration, "mapLinkTooltip",
		"Interface [Interface.Name]\r\nType: [Interface.Type]\r\nMtu: [Interface.Mtu]\r\n"
		"Speed: [Interface.Speed]\r\nMAC: [Interface.PhysAddress]\r\n"
		"Status: [Interface.AdminStatus] (operational: [Interface.OperStatus])"},
	{TypeIndex::ServerConfiguration, "mapLinkThickness", "4"},
	{TypeIndex::ServerConfiguration, "mapDepVisible", "no"},
	{TypeIndex::ServerConfiguration, "mapDepColor", "000000"},
	{TypeIndex::ServerConfiguration, "mapDepThickness", "4"},
	{TypeIndex::ServerConfiguration, "mapDepStyle", "curved"},
	{TypeIndex::ServerConfiguration, "chartValueKeepTimeRaw", "7200"},
	{TypeIndex::ServerConfiguration, "chartValueKeepTime10min", "172800"},
	{TypeIndex::ServerConfiguration, "chartValueKeepTime2hour", "2592000"},
	{TypeIndex::ServerConfiguration, "chartValueKeepTime1day", "315360000"},
	{TypeIndex::ServerConfiguration, "chartBackgroundColor", "FFFFFF"},
	{TypeIndex::ServerConfiguration, "chartGridColor", "C0C0C0"},
	{TypeIndex::ServerConfiguration, "chartTextColor", "000000"},
	{TypeIndex::ServerConfiguration, "chartLineColors", "0000FF, FF0000, 00FF00, C0C000, 00C0C0, C000C0"},
	{TypeIndex::ServerConfiguration, "customColors", ""},
	{TypeIndex::ServerConfiguration, "discoverBlackList", ""},
	{TypeIndex::ServerConfiguration, "discoverNamePreference", "DNS, SNMP, NETBIOS, IP"},
	{TypeIndex::ServerConfiguration, "discoverMode", "fast (scan by ping)"},
	{TypeIndex::ServerConfiguration, "discoverIdentification", "yes"},
	{TypeIndex::ServerConfiguration, "discoverNetworks", "yes"},
	{TypeIndex::ServerConfiguration, "discoverLinks", "yes"},
	{TypeIndex::ServerConfiguration, "discoverLayer2", "yes"},
	{TypeIndex::ServerConfiguration, "discoverPpp", "yes"},
	{TypeIndex::ServerConfiguration, "discoverGraphServices", "yes"},
	{TypeIndex::ServerConfiguration, "discoverGraphLinks", "yes"},
	{TypeIndex::ServerConfiguration, "discoverServiceLess", "no"},
	{TypeIndex::ServerConfiguration, "discoverHops", "0"},
	{TypeIndex::ServerConfiguration, "discoverHopNetworkSizeLimit", "12"},
	{TypeIndex::ServerConfiguration, "discoverSimultaneous", "5"},
	{TypeIndex::ServerConfiguration, "discoverInterval", "3600"},
	{TypeIndex::ServerConfiguration, "discoverSkipProbes", ""},
	{TypeIndex::ServerConfiguration, "discoverSkipTypes", ""},
	{TypeIndex::ServerConfiguration, "discoverItemWidth", "130"},
	{TypeIndex::ServerConfiguration, "discoverItemHeight", "60"},
	{TypeIndex::ServerConfiguration, "discoverBigRow", "5"},
	{TypeIndex::ServerConfiguration, "discoverBigColumn", "6"},
	{TypeIndex::ServerConfiguration, "discoverWholeRow", "10"},
	{TypeIndex::ServerConfiguration, "discoverWholeColumn", "8"},
	{TypeIndex::ServerConfiguration, "talConnInterval", "60"},
	{TypeIndex::ServerConfiguration, "talConnIntervalAuthFailed", "86400"},
	{TypeIndex::ServerConfiguration, "undoQueueSize", "20"},
	{TypeIndex::ServerConfiguration, "confirmRemove", "yes"},
	{TypeIndex::ServerConfiguration, "resolveMACAddressManufacturer", "yes"},
	{TypeIndex::ServerConfiguration, "macMappingRefreshInterval", "300"},
	{TypeIndex::ServerConfiguration, "contentsPaneBehavior", "double click open"},
	{TypeIndex::ServerConfiguration, "statsTx", "0 bps"},
	{TypeIndex::ServerConfiguration, "statsRx", "0 bps"},
	{TypeIndex::ServerConfiguration, "currentSeconds", "0"},
	{TypeIndex::ServerConfiguration, "currentMSeconds", "0"},
	{TypeIndex::ServerConfiguration, "timeZoneHistory", ""},
	{TypeIndex::ServerConfiguration, "lastChartMaintenanceTime", "0"},
	{TypeIndex::HistoryAction, "sys-nextID", "4294967295"},
	{TypeIndex::HistoryAction, "status", "0"},
	{TypeIndex::HistoryAction, "time", "0"},
	{TypeIndex::File, "parentID", "badid"},
	{TypeIndex::File, "type", "unknown"},
	{TypeIndex::File, "data", ""},
	{TypeIndex::Note, "objID", "badid"},
	// A new tool's type is no value of its enumeration: no text.
	{TypeIndex::Tool, "type", ""},
	{TypeIndex::Tool, "builtin", "no"},
	{TypeIndex::Tool, "deviceID", "badid"},
};

// The font fields are not in the table; the next test compares them as bytes with the shared font
// records.
TEST_F(ConfigTypes, NewObjectsHaveTheirDefaults) { expectDefaultTexts(reg, kConfigDefaults); }

// Checks which default font each of the configuration's font fields starts with: one size for map
// items and reports, a monospaced one for link labels and a smaller one for charts.
TEST_F(ConfigTypes, ConfigurationFontsAreCopiesOfTheSharedRecords)
{
	struct FontCase {
		const char* field;
		DefaultFont font;
	};
	const FontCase cases[] = {
		{"mapDeviceFont", DefaultFont::Sans11},
		{"mapNetworkFont", DefaultFont::Sans11},
		{"mapSubmapFont", DefaultFont::Sans11},
		{"mapStaticFont", DefaultFont::Sans11},
		{"reportFont", DefaultFont::Sans11},
		{"mapLinkFont", DefaultFont::SansMono9},
		{"chartFont", DefaultFont::Sans9},
	};
	// Built directly, not through the registry's factory, so the fonts come from the class's own
	// initial values and the registered property only reads them.
	ServerConfiguration config;
	for (const FontCase& c : cases) {
		const ObjectProperty& p = field(TypeIndex::ServerConfiguration, c.field);
		EXPECT_EQ(p.toBytes(&config), defaultFont(c.font)) << c.field;
		// The size is checked as well, because two records of the same wrong length would still
		// compare equal.
		EXPECT_EQ(p.toBytes(&config).size(), kFontRecordSize) << c.field;
	}
}

// Runs every type through a save and a load, first with the same mask on both sides for a client,
// a read and the store. The last check saves what a reader sees and loads it as a client's set,
// where the mask on the loading side decides what is taken.
TEST_F(ConfigTypes, SaveAndLoadTakeTheFieldsTheirMasksSelect)
{
	for (const TypeCase& c : kConfigTypes) {
		const ObjectInterface& t = type(c.index);
		for (uint32_t mask : {MASK_CLIENT, MASK_READ, MASK_STORE})
			checkRoundTrip(t, mask, mask);
		// A client's set names status fields in vain.
		checkRoundTrip(t, MASK_READ, MASK_CLIENT);
	}
}

// Checks by key which fields a save writes under each mask. The configuration keeps its default
// values throughout, so a row expecting a field to be present also shows that save does not skip a
// value for being the default.
TEST_F(ConfigTypes, ConfigurationMasksSeparateStatusAndInternalFields)
{
	ServerConfiguration config;
	config.id = 7;
	struct MaskCase {
		uint32_t mask;
		const char* field;
		bool present;
	};
	// Plain status fields appear for a read but not in the store, and the internal field does the
	// opposite. timeZoneHistory appears in both yet is kept from a client's mask, while
	// probeInterval stands for the ordinary fields a client may write.
	const MaskCase cases[] = {
		{MASK_READ, "localAddrs", true},
		{MASK_READ, "statsTx", true},
		{MASK_READ, "currentSeconds", true},
		{MASK_READ, "timeZoneHistory", true},
		{MASK_READ, "lastChartMaintenanceTime", false},
		{MASK_STORE, "localAddrs", false},
		{MASK_STORE, "statsTx", false},
		{MASK_STORE, "currentSeconds", false},
		{MASK_STORE, "timeZoneHistory", true},
		{MASK_STORE, "lastChartMaintenanceTime", true},
		{MASK_CLIENT, "timeZoneHistory", false},
		{MASK_CLIENT, "probeInterval", true},
	};
	for (const MaskCase& c : cases) {
		// A new message for each row, so that a key written under an earlier mask cannot count as
		// present under this one.
		zt::message m;
		config.save(m, c.mask);
		EXPECT_EQ(m.has(field(TypeIndex::ServerConfiguration, c.field).key), c.present)
			<< c.field << " with mask " << std::hex << c.mask;
	}
}

// The same message is loaded twice. Under the client mask it must change nothing; under the read
// mask it must set currentSeconds and record in monotonicMs when that happened.
TEST_F(ConfigTypes, ConfigurationNotesWhenStatusFieldsArrive)
{
	// The clock is passed to nothing, yet the load is expected to take its time from it, so it has
	// to exist before the first load and outlive the last.
	zt::ManualClock clock(5000000);
	ServerConfiguration config;
	zt::message m;
	m.insert(field(TypeIndex::ServerConfiguration, "currentSeconds").key, uint32_t(1700000000));
	config.load(m, MASK_CLIENT);
	// A refused status field must leave no receipt moment either; zero in both members is their
	// state before anything arrives.
	EXPECT_EQ(config.monotonicMs, 0u);
	EXPECT_EQ(config.currentSeconds, 0u);

	// Moves the time on between the loads, so the moment recorded is 5000000 + 250 = 5000250. A
	// value taken when the configuration was built would still read 5000000.
	clock.advance(250);
	config.load(m, MASK_READ);
	EXPECT_EQ(config.monotonicMs, 5000250u);
	EXPECT_EQ(config.currentSeconds, 1700000000u);

	// The receipt moment must travel with currentSeconds, because it says when exactly that value
	// arrived; a copy with only one of them would pair the seconds with the wrong moment.
	ServerConfiguration copy;
	copy.copyFrom(config);
	EXPECT_EQ(copy.monotonicMs, 5000250u);
	EXPECT_EQ(copy.currentSeconds, 1700000000u);
}

TEST_F(ConfigTypes, HistoryActionIsAnOrderedObjectWithoutSuccessor)
{
	// Made through the registry, which returns a BaseObject, so the cast below also proves that
	// the type's factory builds the right class. The holder keeps the object alive while action
	// points into it.
	ref<BaseObject> o(type(TypeIndex::HistoryAction).create());
	auto* action = dynamic_cast<HistoryAction*>(o.get());
	// Stops the test here on a wrong class, since the next line reads through the pointer.
	ASSERT_NE(action, nullptr);
	// The same value reads as 4294967295 in the defaults table, because this field is written as a
	// number and not as "badid".
	EXPECT_EQ(action->nextId, BADID);
	const auto& props = type(TypeIndex::HistoryAction).properties();
	// Two inherited fields stand at 0 and 1, so the successor comes third and the type's own
	// fields follow it. Adding or reordering inherited fields would shift these positions.
	EXPECT_EQ(props[2]->name, "sys-nextID");
	EXPECT_EQ(props[3]->name, "status");
	EXPECT_EQ(props[4]->name, "time");
}

// The data field is registered like any other but has no stored value, so each convertor answer is
// pinned: any text is valid, it counts as set, and it has no order.
TEST_F(ConfigTypes, FileDataFieldIsAConvertorWithoutValue)
{
	const ObjectProperty& data = field(TypeIndex::File, "data");
	// Every check after this one goes through the convertor, so the test stops if there is none.
	ASSERT_TRUE(data.convertor);
	EXPECT_EQ(data.convertor->describe(), "convertor");
	EXPECT_TRUE(data.convertor->isValid("anything"));
	File a, b;
	EXPECT_TRUE(data.convertor->isSet(data.valueIn(&a)));
	// Neither File is less than the other, which an ordering would take as equivalent, yet equal()
	// below still answers false. The two answers are independent here.
	EXPECT_FALSE(data.convertor->less(data.valueIn(&a), data.valueIn(&b)));
	EXPECT_FALSE(data.convertor->less(data.valueIn(&b), data.valueIn(&a)));
	// The type was registered with a folder object that names no place, so there is no content to
	// return and the bytes are empty.
	EXPECT_EQ(data.toBytes(&a), "");
	EXPECT_FALSE(data.equal(&a, &b));  // never equal, so a change-only save never drops it
	// Its place is the File itself: the convertor finds the object there.
	EXPECT_EQ(data.valueIn(&a), static_cast<void*>(static_cast<BaseObject*>(&a)));
}

}  // namespace
