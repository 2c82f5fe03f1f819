// The enumerations: their rows, their value order, and one object per table
// per registry.
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/enum/array_enum.h"
#include "base/enum/enums.h"
#include "base/object/registry.h"

namespace {

using Rows = std::vector<std::pair<uint32_t, std::string>>;

// The entries in walk order.
Rows walk(const PlainObjectList* list)
{
	Rows rows;
	// A null argument asks for the first entry and a null result ends the walk, so an empty list
	// gives no rows.
	for (BaseObject* e = list->next(nullptr); e; e = list->next(e))
		rows.emplace_back(e->id, e->name);
	return rows;
}

// One row of expectations for one enumeration. The texts of first and last are plain literals and
// become std::string where they are compared, so that contents rather than pointers are matched.
struct EnumCase {
	EnumId id;
	const char* label;
	size_t count;
	std::pair<uint32_t, const char*> first;  // in value order
	std::pair<uint32_t, const char*> last;
	// Looked up by value, so their order does not matter; empty where first and last are already
	// the whole table, as for AuthMethod.
	Rows inside;                 // more rows spot-checked
	// Typically the value after the highest entry, and holes inside the table: SnmpVersion has 0,
	// 1, 3 and BADID, so 2 and 4 are listed.
	std::vector<uint32_t> gaps;  // values without an entry
};

// Test names and parameter texts show the enumeration's label, never the
// case's bytes (which hold pointers and change with every build).
void PrintTo(const EnumCase& c, std::ostream* out) { *out << c.label; }

// A new enumeration needs a row here: EveryIdHasItsOwnTable compares the number of tables reached
// through these rows with SnmpTypeEnum plus one. That sum relies on SnmpTypeEnum staying the last
// id and on the ids running from 0 without holes.
const EnumCase kEnums[] = {
	{EnumId::ServiceStatusEnum, "ServiceStatus", 5, {0, "unknown"}, {4, "unstable"}, {{2, "down"}, {3, "acked"}}, {5}},
	{EnumId::DeviceStatusEnum, "DeviceStatus", 5, {0, "unknown"}, {4, "acked"}, {{2, "partially down"}, {3, "down"}},
		{5}},
	{EnumId::FileTypeEnum, "FileType", 14, {0, "unknown"}, {13, "ps"}, {{9, "mib"}, {11, "directory"}}, {14}},
	{EnumId::ToolTypeEnum, "ToolType", 11, {0, "ping"}, {10, "spectral scan"}, {{2, "panelo"}, {8, "bandwidth test"}},
		{11, BADID}},
	{EnumId::RemoteActionTypeEnum, "RemoteActionType", 6, {0, "popup"}, {5, "speak"}, {{4, "execute"}}, {6}},
	{EnumId::LogicTypeEnum, "LogicType", 3, {0, "and"}, {2, "not"}, {{1, "or"}}, {3}},
	{EnumId::CompareMethodEnum, "CompareMethod", 8, {1, "=="}, {8, "not match regexp"},
		{{4, "<="}, {7, "match regexp"}}, {0, 9}},
	{EnumId::SnmpOidTypeEnum, "SnmpOidType", 10, {2, "integer"}, {71, "unsigned integer"},
		{{4, "octet string"}, {64, "ip address"}, {70, "counter64"}}, {0, 1, 3, 5, 69, 72}},
	{EnumId::SnmpVersionEnum, "SnmpVersion", 4, {0, "1"}, {BADID, "none"}, {{1, "2c"}, {3, "3"}}, {2, 4}},
	{EnumId::SnmpSecurityEnum, "SnmpSecurity", 3, {0, "none"}, {2, "private"}, {{1, "authorize"}}, {3}},
	{EnumId::AuthMethodEnum, "AuthMethod", 2, {0, "md5"}, {1, "sha1"}, {}, {2}},
	{EnumId::CryptMethodEnum, "CryptMethod", 2, {0, "des"}, {1, "aes"}, {}, {2}},
	{EnumId::RuleActionEnum, "RuleAction", 3, {0, "accept"}, {2, "drop"}, {{1, "passthrough"}}, {3}},
	{EnumId::NameLookupEnum, "NameLookup", 3, {0, "none"}, {2, "name to address"}, {{1, "address to name"}}, {3}},
	{EnumId::MacLookupEnum, "MacLookup", 3, {0, "none"}, {2, "mac to ip"}, {{1, "ip to mac"}}, {3}},
	{EnumId::ElementTypeEnum, "ElementType", 3, {0, "item"}, {2, "dependency"}, {{1, "link"}}, {3}},
	{EnumId::ItemTypeEnum, "ItemType", 4, {0, "device"}, {3, "static"}, {{2, "submap"}}, {4}},
	{EnumId::ShapeEnum, "Shape", 8, {0, "rectangle"}, {7, "triangle2"}, {{3, "cloud"}, {5, "hexagon2"}}, {8}},
	{EnumId::MasteringTypeEnum, "MasteringType", 3, {0, "simple"}, {2, "talmor"}, {{1, "snmp"}}, {3}},
	{EnumId::LineStyleEnum, "LineStyle", 4, {0, "none"}, {3, "3 pt"}, {{1, "1 pt"}}, {4}},
	{EnumId::DataSourceTypeEnum, "DataSourceType", 3, {0, "builtin"}, {2, "function"}, {{1, "snmp oid"}}, {3}},
	{EnumId::DiscoverModeEnum, "DiscoverMode", 2, {0, "fast (scan by ping)"}, {1, "reliable (scan each service)"}, {},
		{2}},
	{EnumId::NamePreferenceEnum, "NamePreference", 6, {0, "DNS, SNMP, NETBIOS, IP"}, {5, "IP"},
		{{1, "SNMP, NETBIOS, DNS, IP"}, {2, "DNS, IP"}, {4, "NETBIOS, IP"}}, {6}},
	{EnumId::DepStyleEnum, "DepStyle", 2, {0, "straight"}, {1, "curved"}, {}, {2}},
	{EnumId::PaneBehaviorEnum, "PaneBehavior", 3, {0, "single click open"}, {2, "double click insert top"},
		{{1, "double click open"}}, {3}},
	{EnumId::SnmpTypeEnum, "SnmpType", 16, {1, "boolean"}, {71, "unsigned integer"},
		{{3, "bit string"}, {5, "null"}, {16, "sequence"}, {17, "set"}, {69, "nsap"}}, {0, 7, 15, 18, 63, 72}},
};

class EnumTest : public ::testing::TestWithParam<EnumCase> {
protected:
	// Googletest builds a new fixture for each test and parameter, so each case starts with its
	// own registry, which has to exist before enumeration() is called.
	ObjectBase registry_;
};

TEST_P(EnumTest, RowsInValueOrder)
{
	const EnumCase& c = GetParam();
	PlainObjectList* list = enumeration(c.id);
	ASSERT_NE(list, nullptr);
	Rows rows = walk(list);
	// Fatal on purpose: front() and back() below are undefined on an empty vector.
	ASSERT_EQ(rows.size(), c.count);
	EXPECT_EQ(list->count(), c.count);
	EXPECT_EQ(rows.front(), (std::pair<uint32_t, std::string>(c.first.first, c.first.second)));
	EXPECT_EQ(rows.back(), (std::pair<uint32_t, std::string>(c.last.first, c.last.second)));
	// Strictly less, so a value listed twice would fail as well as one out of order.
	for (size_t i = 1; i < rows.size(); i++)
		EXPECT_LT(rows[i - 1].first, rows[i].first) << "walk is not in ascending value order";
	for (const auto& [value, text] : c.inside) {
		BaseObject* entry = list->find(value);
		ASSERT_NE(entry, nullptr) << value;
		EXPECT_EQ(entry->name, text);
		EXPECT_EQ(list->nameOf(entry), text);
	}
	for (uint32_t gap : c.gaps)
		EXPECT_EQ(list->find(gap), nullptr) << gap;
}

TEST_P(EnumTest, SameObjectWhileTheRegistryLives)
{
	PlainObjectList* a = enumeration(GetParam().id);
	EXPECT_EQ(enumeration(GetParam().id), a);
	EXPECT_EQ(a->queryInterface(IID_OBJECT_LIST), a);
}

// The label becomes the end of the test name, as in All/EnumTest.RowsInValueOrder/Shape.
// Googletest needs these names distinct and without spaces, so the labels have to be so too.
INSTANTIATE_TEST_SUITE_P(All, EnumTest, ::testing::ValuesIn(kEnums),
	[](const ::testing::TestParamInfo<EnumCase>& info) { return std::string(info.param.label); });

TEST(Enumerations, EveryIdHasItsOwnTable)
{
	ObjectBase registry;
	std::set<PlainObjectList*> seen;
	// insert() reports false in second when the set already holds the pointer, so two ids answered
	// by the same table fail with the label of the later one.
	for (const EnumCase& c : kEnums)
		EXPECT_TRUE(seen.insert(enumeration(c.id)).second) << c.label;
	EXPECT_EQ(seen.size(), size_t(EnumId::SnmpTypeEnum) + 1);
}

TEST(Enumerations, SnmpVersionNoneWalksLast)
{
	ObjectBase registry;
	Rows rows = walk(enumeration(EnumId::SnmpVersionEnum));
	EXPECT_EQ(rows, (Rows{{0, "1"}, {1, "2c"}, {3, "3"}, {BADID, "none"}}));
}

TEST(Enumerations, CompareMethodStartsAtOne)
{
	ObjectBase registry;
	PlainObjectList* list = enumeration(EnumId::CompareMethodEnum);
	EXPECT_EQ(list->find(0), nullptr);
	BaseObject* first = list->next(nullptr);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->id, 1u);
	EXPECT_EQ(first->name, "==");
}

TEST(Enumerations, RebuiltForEachRegistry)
{
	ref<PlainObjectList> old;
	{
		ObjectBase first;
		old = enumeration(EnumId::ServiceStatusEnum);
		EXPECT_EQ(old->refCount(), 2u);  // the registry's cache and ours
	}
	EXPECT_EQ(old->refCount(), 1u);  // the torn-down registry let go of it
	ObjectBase second;
	PlainObjectList* fresh = enumeration(EnumId::ServiceStatusEnum);
	// The address comparison means something because old still holds its list: freed memory could
	// otherwise be handed out again for the new one.
	EXPECT_NE(fresh, old.get());
	EXPECT_EQ(walk(fresh), walk(old.get()));
}

TEST(Enumerations, SnmpTypeNames)
{
	ObjectBase registry;
	// 0 and 7 are listed as gaps of SnmpTypeEnum above; a tag without a name gives the text
	// "unknown".
	const std::pair<uint32_t, const char*> cases[] = {
		{0x41, "counter"},
		{0x02, "integer"},
		{0x46, "counter64"},
		{0x07, "unknown"},
		{0, "unknown"},
		{BADID, "unknown"},
	};
	for (const auto& [tag, text] : cases)
		EXPECT_EQ(snmpTypeName(tag), text) << tag;
}

TEST(ArrayEnum, NameArrayGapsHaveNoEntry)
{
	ObjectBase registry;
	// Position is the value, an empty string leaves its position without an entry, and the null
	// pointer ends the array: "one" gets 1, "four" gets 4, and 0, 2, 3 and 5 stay empty.
	static const char* const names[] = {"", "one", "", "", "four", "", nullptr};
	PlainObjectList* list = enumFromNames(names);
	EXPECT_EQ(walk(list), (Rows{{1, "one"}, {4, "four"}}));
	EXPECT_EQ(list->find(0), nullptr);
	EXPECT_EQ(list->find(5), nullptr);
	// The walk goes on from any value, in or out of the list.
	BaseObject probe(2, "");
	// The probe has value 2 and is not in the list; the walk continues with the next greater
	// value, 4.
	EXPECT_EQ(list->next(&probe), list->find(4));
	EXPECT_EQ(enumFromNames(names), list);
}

TEST(ArrayEnum, EmptyTables)
{
	ObjectBase registry;
	static const char* const names[] = {nullptr};
	// A null name ends the table whatever its id says, so the 7 gives no entry.
	static const MapEntry entries[] = {{7, nullptr}};
	// The cast gives both elements of the braced list one type, which the loop needs to deduce it.
	for (PlainObjectList* list :
		{enumFromNames(names), static_cast<PlainObjectList*>(ArrayEnum::fromEntries(entries))}) {
		EXPECT_EQ(list->next(nullptr), nullptr);
		EXPECT_EQ(list->count(), 0u);
	}
}

TEST(ArrayEnum, EntriesWalkInValueOrderWhateverTheTableOrder)
{
	ObjectBase registry;
	// The ids on both sides of the sign bit show that the order is unsigned: taken as signed,
	// 0x80000000 would be negative and walk before 9.
	static const MapEntry entries[] = {{0x80000000u, "high"}, {9, "nine"}, {0x7fffffffu, "mid"}, {0, nullptr}};
	EXPECT_EQ(walk(ArrayEnum::fromEntries(entries)), (Rows{{9, "nine"}, {0x7fffffffu, "mid"}, {0x80000000u, "high"}}));
}

TEST(ArrayEnum, EntriesLiveAsLongAsTheList)
{
	ref<BaseObject> entry;
	{
		ObjectBase registry;
		entry = enumeration(EnumId::LogicTypeEnum)->find(1);
		EXPECT_EQ(entry->refCount(), 2u);
	}
	EXPECT_EQ(entry->refCount(), 1u);
	EXPECT_EQ(entry->name, "or");
}

TEST(ArrayEnumDeathTest, RepeatedIdStopsWithTheCheckReport)
{
	static const MapEntry entries[] = {{1, "a"}, {2, "b"}, {1, "again"}, {0, nullptr}};
	// The statement runs in a child process, so the redirected output and the registry made there
	// do not touch the test program. EXPECT_DEATH matches the child's standard error.
	EXPECT_DEATH(
		{
			dup2(STDERR_FILENO, STDOUT_FILENO);  // the report goes to standard output
			ObjectBase registry;
			ArrayEnum::fromEntries(entries);
		},
		"BUG in wardex version [0-9.]+: ASSERT !objs.get\\(a\\[i\\].id\\) failed in "
		"ArrayEnum::ArrayEnum\\(const MapEntry\\*\\) at base/enum:51");
}

}  // namespace
