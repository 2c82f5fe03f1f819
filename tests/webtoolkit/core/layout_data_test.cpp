// Layout data read from "layout-data" elements, and the casts containers use.
#include <gtest/gtest.h>

#include "webtoolkit/core/layout_data.h"

namespace ovk {
namespace {

// The parsed element is held only for the length of this call, so the tests look at layout data
// whose source element they no longer hold. Input that createFromXML refuses comes back as null.
Reference<LayoutData> read(const std::string& xml)
{
	Reference<XMLNode> element = parseXml(xml);
	return LayoutData::createFromXML(element.get());
}

// Both arguments go into the markup unescaped. Empty properties still produce a properties
// element, which is not the same as having none.
std::string props(const std::string& type, const std::string& properties)
{
	return "<layout-data type='" + type + "'><properties>" + properties + "</properties></layout-data>";
}

TEST(LayoutDataTest, TypesAndTheirCasts)
{
	// Row, column, grid and table data also answer the cell cast, while split pane and tab pane
	// data do not, so asking those two for cell data gives null.
	struct Case {
		const char* type;
		bool row, column, grid, split, cell, table;
	} cases[] = {
		{"CellLayoutData", false, false, false, false, true, false},
		{"RowLayoutData", true, false, false, false, true, false},
		{"ColumnLayoutData", false, true, false, false, true, false},
		{"GridLayoutData", false, false, true, false, true, false},
		{"TableLayoutData", false, false, false, false, true, true},
		{"SplitPaneLayoutData", false, false, false, true, false, false},
		{"TabPaneLayoutData", false, false, false, false, false, false},
	};
	for (const Case& c : cases) {
		Reference<LayoutData> data = read(props(c.type, ""));
		ASSERT_TRUE(data) << c.type;
		EXPECT_EQ(data->getClassName(), c.type);
		EXPECT_EQ(data->asRowLayoutData() != nullptr, c.row) << c.type;
		EXPECT_EQ(data->asColumnLayoutData() != nullptr, c.column) << c.type;
		EXPECT_EQ(data->asGridLayoutData() != nullptr, c.grid) << c.type;
		EXPECT_EQ(data->asSplitPaneLayoutData() != nullptr, c.split) << c.type;
		EXPECT_EQ(data->asCellLayoutData() != nullptr, c.cell) << c.type;
		EXPECT_EQ(data->asTableLayoutData() != nullptr, c.table) << c.type;
	}
	// A known type is not enough: the same type with an empty properties element is accepted in
	// the table above.
	EXPECT_FALSE(read("<layout-data type='GridLayoutData'/>")) << "no properties element";
	// The type must be the full class name; a shortened one, or none at all, gives null.
	EXPECT_FALSE(read(props("Grid", "")));
	EXPECT_FALSE(read("<layout-data><properties/></layout-data>"));
	EXPECT_EQ(LayoutData::createFromXML(nullptr), nullptr);
}

TEST(LayoutDataTest, PropertiesEachClassTakes)
{
	Reference<LayoutData> grid = read(props("GridLayoutData",
		"<property name='columnSpan'/><property name='rowSpan' value='3'/><property name='width' value='5px'/>"));
	EXPECT_EQ(grid->asGridLayoutData()->getColumnSpan(), 1) << "no value keeps the span";
	EXPECT_EQ(grid->asGridLayoutData()->getRowSpan(), 3);

	// Background is given twice and the later entry decides even though it is unreadable, so
	// #010203 does not survive. Of the two sizes, only the 7px ends up as the row's width.
	Reference<LayoutData> row = read(props("RowLayoutData",
		"<property name='height' value='5px'/><property name='width' value='7px'/>"
		"<property name='background' value='#010203'/><property name='background' value='bad'/>"
		"<property name='insets' value='2px'/>"
		"<property name='alignment'><alignment horizontal='right'/></property>"));
	EXPECT_EQ(row->asRowLayoutData()->getWidth()->cssVal(), "7px");
	EXPECT_EQ(row->getBackground(), nullptr) << "an unreadable value clears the earlier one";
	EXPECT_EQ(row->getInsets()->cssVal(), "2px");
	EXPECT_EQ(row->getAlignment()->getHor(), 5);

	Reference<LayoutData> column = read(props("ColumnLayoutData",
		"<property name='width' value='5px'/><property name='height' value='8px'/>"));
	EXPECT_EQ(column->asColumnLayoutData()->getHeight()->cssVal(), "8px");

	// The word is matched exactly, case included; the other rows give 0 and still let both sizes
	// be read.
	struct Overflow {
		const char* word;
		int overflow;
	} overflows[] = {{"OVERFLOW_SCROLL", 2}, {"OVERFLOW_HIDDEN", 1}, {"overflow_scroll", 0}, {"", 0}};
	for (const Overflow& o : overflows) {
		Reference<LayoutData> split = read(props("SplitPaneLayoutData",
			std::string("<property name='overflow' value='") + o.word + "'/>"
			"<property name='minimumSize' value='10px'/><property name='maximumSize' value='90px'/>"));
		EXPECT_EQ(split->asSplitPaneLayoutData()->getOverflow(), o.overflow) << o.word;
		EXPECT_EQ(split->asSplitPaneLayoutData()->getMinimumSize()->cssVal(), "10px");
		EXPECT_EQ(split->asSplitPaneLayoutData()->getMaximumSize()->cssVal(), "90px");
	}

	Reference<LayoutData> tab = read(props("TabPaneLayoutData", "<property name='title' value='Tab 1'/>"));
	// Tab pane data answers null to the six casts tested above, so the title is reached with
	// dynamic_cast.
	EXPECT_EQ(dynamic_cast<TabPaneLayoutData*>(tab.get())->getTitle(), "Tab 1");
}

TEST(LayoutDataTest, TheLayoutDataPropertyReader)
{
	// The reader is handed the property element and looks inside it for the layout-data element;
	// with none inside it returns null.
	Reference<XMLNode> element = parseXml("<property name='layoutData'>" + props("RowLayoutData", "") + "</property>");
	Reference<OVKObject> value = LayoutDataPeer::getValue(element.get());
	ASSERT_TRUE(dynamic_cast<RowLayoutData*>(value.get()));
	Reference<XMLNode> empty = parseXml("<property name='layoutData'/>");
	EXPECT_EQ(LayoutDataPeer::getValue(empty.get()), nullptr);
}

} // namespace
} // namespace ovk
