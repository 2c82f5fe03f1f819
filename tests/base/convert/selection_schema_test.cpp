// The schema's selection fields: each chooses from the one enumeration object
// of its table in the registry, and writes its values through it.
#include <gtest/gtest.h>

#include "base/enum/enums.h"
#include "base/object/interface.h"
#include "base/schema/common.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

const ObjectProperty* field(TypeIndex type, const char* name)
{
	const ObjectProperty* p = typeInterface(type)->findProperty(name);
	EXPECT_NE(p, nullptr) << name;
	return p;
}

PlainObjectList* choicesOf(const ObjectProperty* p) { return choiceListOf(p->convertor.get()); }

TEST(SchemaSelections, FieldsShareTheirEnumeration)
{
	Common common;
	struct Case {
		TypeIndex type;
		const char* name;
		EnumId table;
	} cases[] = {
		{TypeIndex::NetworkMapElement, "itemShape", EnumId::ShapeEnum},
		{TypeIndex::NetworkMap, "deviceShape", EnumId::ShapeEnum},
		{TypeIndex::NetworkMap, "staticShape", EnumId::ShapeEnum},
		{TypeIndex::Device, "lookup", EnumId::NameLookupEnum},
		{TypeIndex::Probe, "snmpCompareMethod", EnumId::CompareMethodEnum},
		{TypeIndex::SnmpProfile, "version", EnumId::SnmpVersionEnum},
	};
	for (const Case& c : cases) {
		const ObjectProperty* p = field(c.type, c.name);
		ASSERT_TRUE(p && choicesOf(p)) << c.name;
		PlainObjectList* table = enumeration(c.table);
		// The entries are the enumeration's own objects: nothing was built twice.
		EXPECT_EQ(choicesOf(p)->next(nullptr), table->next(nullptr)) << c.name;
		EXPECT_EQ(p->convertor->describe(), "selection");
	}
}

TEST(SchemaSelections, DefaultsWriteTheirNames)
{
	Common common;
	struct Case {
		TypeIndex type;
		const char* name;
		const char* text;
	} cases[] = {
		{TypeIndex::Device, "macLookup", "ip to mac"},
		{TypeIndex::Tool, "type", ""},  // 0xffffffff: no tool kind yet
		{TypeIndex::SnmpProfile, "version", "1"},
		{TypeIndex::ChartLine, "lineStyle", "1 pt"},
		{TypeIndex::DataSource, "type", "function"},
	};
	for (const Case& c : cases) {
		const ObjectProperty* p = field(c.type, c.name);
		ASSERT_NE(p, nullptr);
		ref<BaseObject> object(typeInterface(c.type)->create());
		EXPECT_EQ(p->text(object.get()), c.text) << c.name;
	}
}

}  // namespace
