// Styles, derived styles, style maps by component type and style sheets read
// from the fixture files.
#include <gtest/gtest.h>

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/style_sheet_loader.h"
#include "webtoolkit/core/text_components.h"

namespace ovk {
namespace {

// Reads a sheet from the directory that the OVK_FIXTURES macro names, which the build has to
// define as a string literal. A null result means no sheet could be made, so tests check it before
// use. They also keep the returned Reference in scope for as long as they work with the raw Style
// pointers that getStyle hands out.
Reference<StyleSheet> loadFixture(const std::string& name)
{
	return StyleSheetLoader::load(std::string(OVK_FIXTURES) + "/" + name);
}

// Gives "null" both for a missing value and for one that is not an Extent, because dynamic_cast
// yields null in either case. An expectation such as "4px" therefore checks the type along with
// the value.
std::string extentText(OVKObject* value)
{
	auto* e = dynamic_cast<Extent*>(value);
	return e ? e->cssVal() : "null";
}

TEST(StyleTest, IndexedPropertiesLiveInAMapUnderTheIndex)
{
	Reference<Style> style = new Style();
	style->setIndexedProperty(37, 2, new Extent(40));
	EXPECT_EQ(extentText(style->getIndexedProperty(37, 2)), "40px");
	EXPECT_EQ(style->getIndexedProperty(37, 1), nullptr);
	style->setIndexedProperty(37, 2, nullptr);
	EXPECT_EQ(style->getIndexedProperty(37, 2), nullptr);
	ASSERT_NE(style->getProperty(37), nullptr) << "the map stays";
	style->setProperty(12, new Color(1u));
	// Property 12 already holds a Color, so an indexed write has no map to go into; reading index
	// 0 back gives null and not the new Extent.
	style->setIndexedProperty(12, 0, new Extent(1));
	EXPECT_EQ(style->getIndexedProperty(12, 0), nullptr) << "a plain value is no map";
	// Clearing a property that was not set before is allowed and leaves it reading as null.
	style->setProperty(99, nullptr);
	EXPECT_EQ(style->getProperty(99), nullptr);
}

TEST(StyleTest, DerivedStylesFallBackAlongTheirChain)
{
	Reference<Style> root = new Style();
	root->setStringProperty(213, "root");
	root->setIndexedProperty(37, 1, new Extent(5));
	// The chain runs from leaf to middle to root. The leaf sets nothing itself, so 216 is found
	// one step up and 213 two steps up, and the indexed value at 37 takes the same two-step path.
	Reference<DerivedStyle> middle = new DerivedStyle(root.get());
	middle->setStringProperty(216, "middle");
	Reference<DerivedStyle> leaf = new DerivedStyle(middle.get());
	EXPECT_EQ(leaf->getProperty(213)->toString(), "root");
	EXPECT_EQ(leaf->getProperty(216)->toString(), "middle");
	EXPECT_EQ(extentText(leaf->getIndexedProperty(37, 1)), "5px");
	// With no parent to ask, the lookup ends in null.
	Reference<DerivedStyle> orphan = new DerivedStyle();
	EXPECT_EQ(orphan->getProperty(213), nullptr);
}

TEST(StyleSheetLoaderTest, DefaultAndNamedStylesFromAFile)
{
	Reference<StyleSheet> sheet = loadFixture("derived.xml");
	ASSERT_TRUE(sheet);
	Reference<Button> button = new Button();
	// An empty name asks for the default style of the component's type; "Fancy" and "Other" below
	// are looked up by name instead.
	Style* style = sheet->getStyle(button.get(), "");
	ASSERT_TRUE(style);
	EXPECT_EQ(dynamic_cast<Color*>(style->getProperty(12))->cssVal(), "#102030");
	EXPECT_EQ(style->getProperty(213)->toString(), "second") << "a later property replaces an earlier one";
	EXPECT_EQ(style->getProperty(53), nullptr) << "enabled has no reader";
	EXPECT_EQ(style->getProperty(229), nullptr) << "an unknown unit gives no value";

	Reference<CheckBox> box = new CheckBox();
	EXPECT_EQ(sheet->getStyle(box.get(), ""), nullptr) << "a CheckBox's chain does not pass Button";

	// The same Row is used for the hits and the misses, so the differing results come from the
	// name alone.
	Reference<Row> row = new Row();
	Style* fancy = sheet->getStyle(row.get(), "Fancy");
	ASSERT_TRUE(fancy);
	EXPECT_EQ(extentText(fancy->getProperty(34)), "4px");
	EXPECT_EQ(dynamic_cast<Insets*>(fancy->getProperty(73))->cssVal(), "1px 2px") << "from the base written later";
	EXPECT_EQ(sheet->getStyle(row.get(), "fancy"), nullptr) << "names differ in case";
	EXPECT_EQ(sheet->getStyle(row.get(), "Missing"), nullptr) << "no fallback to the default map";
	EXPECT_EQ(sheet->getStyle(row.get(), ""), nullptr);

	Reference<Column> column = new Column();
	Style* other = sheet->getStyle(column.get(), "Other");
	ASSERT_TRUE(other);
	EXPECT_EQ(other->getProperty(34), nullptr) << "a base of another type is not linked";
	EXPECT_EQ(sheet->getStyleMap("Empty"), nullptr) << "a style without properties defines nothing";
}

// Looks a default style up with a PasswordField and checks that nested values, a font and grid
// layout data, arrive as full objects.
TEST(StyleSheetLoaderTest, TextComponentStyleReachesPasswordFieldsWithFontAndLayoutData)
{
	Reference<StyleSheet> sheet = loadFixture("derived.xml");
	Reference<PasswordField> field = new PasswordField();
	Style* style = sheet->getStyle(field.get(), "");
	ASSERT_TRUE(style);
	auto* font = dynamic_cast<Font*>(style->getProperty(60));
	ASSERT_TRUE(font);
	// This compares addresses: the loader must hand out the shared face number 11 itself, not an
	// equal copy.
	EXPECT_EQ(font->getFace(), font::get(11));
	EXPECT_EQ(font->getSize()->cssVal(), "9pt");
	auto* layout = dynamic_cast<LayoutData*>(style->getProperty(77));
	// The null test comes first and stops the expression, so asGridLayoutData is not called on a
	// missing or differently typed value.
	ASSERT_TRUE(layout && layout->asGridLayoutData());
	EXPECT_EQ(layout->asGridLayoutData()->getColumnSpan(), 3);
}

// If a base link could lead back to its own style, the search for an unset property would go round
// for ever. These lookups must return, so a regression may show as a hang and not as a failed
// comparison.
TEST(StyleSheetLoaderTest, BaseNameCyclesAreLeftUnlinkedSoLookupsEnd)
{
	Reference<StyleSheet> sheet = loadFixture("cycle.xml");
	ASSERT_TRUE(sheet);
	Reference<Row> row = new Row();
	Style* self = sheet->getStyle(row.get(), "Self");
	ASSERT_TRUE(self);
	EXPECT_EQ(extentText(self->getProperty(34)), "1px");
	EXPECT_EQ(self->getProperty(73), nullptr) << "the lookup of an unset property ends";
	Style* a = sheet->getStyle(row.get(), "A");
	Style* b = sheet->getStyle(row.get(), "B");
	// A is linked to B first; B's link back to A would close the loop.
	EXPECT_EQ(dynamic_cast<Insets*>(a->getProperty(73))->cssVal(), "3px");
	// A does hand over B's property 73, but B finds nothing for 34, which shows the link works in
	// one direction. Asking for 190 makes the search run to the end of the chain.
	EXPECT_EQ(b->getProperty(34), nullptr);
	EXPECT_EQ(b->getProperty(190), nullptr);
}

// Separates two outcomes: a missing file or empty text gives no sheet, while a file that breaks
// off midway still gives one with the styles read so far.
TEST(StyleSheetLoaderTest, AnUnreadableOrBrokenFile)
{
	EXPECT_EQ(loadFixture("missing.xml").get(), nullptr);
	EXPECT_EQ(StyleSheetLoader::parseString(""), nullptr);
	Reference<StyleSheet> broken = loadFixture("broken.xml");
	ASSERT_TRUE(broken) << "the elements read before the error make a sheet";
	Reference<Row> row = new Row();
	ASSERT_TRUE(broken->getStyle(row.get(), ""));
	EXPECT_EQ(extentText(broken->getStyle(row.get(), "")->getProperty(34)), "5px");
}

} // namespace
} // namespace ovk
