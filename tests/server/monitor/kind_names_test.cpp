// The probe and notification kinds are one table each: the field reference
// names every row, each probe kind makes its runner, and a default probe
// sets no field its kind does not read (such a field would be dropped).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/enum/kind_names.h"
#include "platform/wire/talmord_wire.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/probe_runner.h"
#include "server/rules/probe_defaults.h"

namespace {

// Checks the kind tables against the code that relies on them: the field reference, the runner
// factory and the default probes. The tests walk the tables rather than a list of their own, so a
// new row is covered without a change here. nameOf() returns the first name the reference has for
// a value, or an empty string, which then fails the comparison with the expected name.
std::string nameOf(const char* type, uint32_t value, const char* field = "typeID")
{
	for (const KindName& k : kindNames(type, field))
		if (k.value == value)
			return k.name;
	return "";
}

TEST(KindNames, TheReferenceNamesEveryRowOfAFamilyAndNoNameTwice)
{
	struct Family {
		const char* type;
		const KindName* rows;
		size_t count;
	};
	const Family families[] = {
		{"Probe", kProbeKinds, std::size(kProbeKinds)},
		{"Notification", kNotificationKinds, std::size(kNotificationKinds)},
	};
	for (const Family& f : families) {
		// Equal counts, a matching name for each row and no repeated value together mean that the
		// reference holds the table's rows and nothing else.
		EXPECT_EQ(kindNames(f.type, "typeID").size(), f.count) << f.type;
		std::set<uint32_t> values;
		std::set<std::string> names;
		for (size_t i = 0; i < f.count; i++) {
			EXPECT_EQ(nameOf(f.type, f.rows[i].value), f.rows[i].name) << f.type << " " << f.rows[i].value;
			// insert().second is false when the value is already in the set, which is how a
			// duplicate shows.
			EXPECT_TRUE(values.insert(f.rows[i].value).second) << f.type << " " << f.rows[i].value;
			EXPECT_TRUE(names.insert(f.rows[i].name).second) << f.type << " " << f.rows[i].name;
		}
	}
	EXPECT_TRUE(kindNames("Device", "typeID").empty());
}

TEST(KindNames, TheMailTlsModesAreTheMailServicesAndTheStatusListReadsAsStatusPairs)
{
	EXPECT_EQ(nameOf("Notification", talmord::kTlsNone, "mailTlsMode"), "none");
	EXPECT_EQ(nameOf("Notification", talmord::kTlsStartTls, "mailTlsMode"), "STARTTLS");
	EXPECT_EQ(nameOf("Notification", talmord::kTlsWrapped, "mailTlsMode"), "TLS from the first byte");
	// A fourth mode fails here until its name is checked above as well.
	EXPECT_EQ(kindNames("Notification", "mailTlsMode").size(), 3u);
	const std::string meaning = fieldMeaning("Notification", "statusList");
	// 0x10002 is (1 << 16) | 2: previous status 1, up, and new status 2, down.
	for (const char* part : {"(previous status << 16) | new status", "0x10002 is up to down", "2 down", "4 unstable"})
		EXPECT_NE(meaning.find(part), std::string::npos) << part;
	EXPECT_EQ(fieldMeaning("Notification", "typeID"), nullptr);
}

TEST(ProbeKinds, EveryKindMakesARunnerAndNoOtherNumberHasARow)
{
	for (const KindName& kind : kProbeKinds) {
		const ProbeKindRow* row = probeKindRow(kind.value);
		ASSERT_NE(row, nullptr) << kind.name;
		EXPECT_TRUE(ref<ProbeRunner>(row->makeRunner())) << kind.name;
	}
	// The size plus one is the first number past the table as long as kinds count from 1 without
	// gaps. probeKindReads() has to answer false for a number without a row.
	for (uint32_t other : {0u, uint32_t(std::size(kProbeKinds) + 1), BADID}) {
		EXPECT_EQ(probeKindRow(other), nullptr) << other;
		EXPECT_FALSE(probeKindReads(other, FIELDS_FUNCTION)) << other;
	}
}

TEST(ProbeKinds, ADefaultProbeSetsOnlyFieldsItsKindReads)
{
	struct Group {
		ProbeFields fields;
		// True when the default probe sets at least one field of the group. A number counts as set
		// when it is not zero. A new field of DefaultProbe must be added to its group's test, or
		// it goes unchecked.
		bool (*set)(const DefaultProbe&);
	};
	const Group groups[] = {
		{FIELDS_EXCHANGE,
			[](const DefaultProbe& d) {
				return d.onlyConnect || d.firstReceive || !d.send1.empty() || !d.receive1.empty() || !d.send2.empty() ||
					!d.receive2.empty();
			}},
		{FIELDS_DNS, [](const DefaultProbe& d) { return !d.dnsName.empty(); }},
		{FIELDS_SNMP,
			[](const DefaultProbe& d) {
				return d.snmpAvailIfUp || !d.snmpOid.empty() || d.snmpOidType || d.snmpCompareMethod ||
					d.snmpValueNumber || !d.snmpValueString.empty();
			}},
		{FIELDS_FUNCTION,
			[](const DefaultProbe& d) {
				return !d.functionAvailable.empty() || !d.functionError.empty() || !d.functionValue.empty() ||
					!d.functionUnit.empty();
			}},
	};
	for (const DefaultProbe& d : defaultProbes()) {
		ASSERT_NE(probeKindRow(d.kind), nullptr) << d.name;
		for (const Group& g : groups) {
			// Checked one way only: a kind may read fields that its default probe leaves unset.
			if (g.set(d)) {
				EXPECT_TRUE(probeKindReads(d.kind, g.fields)) << d.name << " fields " << g.fields;
			}
		}
	}
}

}  // namespace
