// The property-name table, the reader table, and each reader on the element
// forms a style sheet uses.
#include <gtest/gtest.h>

#include "tests/webtoolkit/core/face_chain.h"
#include "webtoolkit/core/layout_data.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/property_readers.h"

namespace ovk {
namespace {

using test::faceChain;

TEST(PropertyNamesTest, NamesMapToTheirIndices)
{
	// Names are matched whole and with case, so a capital or a trailing space gives -1. The
	// indices do not follow the alphabet throughout: action is 68, between height and insets, and
	// autocorrect comes after zIndex.
	struct Case {
		const char* name;
		int index;
	} cases[] = {
		{"actionListeners", 0},
		{"alignment", 10},
		{"buttonGroup", 29},
		{"columnSpan", 36},
		{"closable", 38},
		{"errorMessage", 56},
		{"font", 60},
		{"height", 63},
		{"action", 68},
		{"click", 69},
		{"input_close", 70},
		{"select", 71},
		{"insets", 73},
		{"foreground", 76},
		{"layoutData", 77},
		{"maxValue", 83},
		{"orientation", 111},
		{"quirkCssBackgroundAttachmentUseFixed", 133},
		{"rolloverBackground", 151},
		{"selection", 174},
		{"size", 190},
		{"style", 196},
		{"styleName", 197},
		{"text", 213},
		{"url", 225},
		{"utcOffset", 226},
		{"width", 229},
		{"zIndex", 230},
		{"autocorrect", 231},
		{"autocapitalize", 232},
		{"Alignment", -1},
		{"Text", -1},
		{"", -1},
		{"text ", -1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(propertyName2Index(c.name), c.index) << c.name;
}

TEST(PropertyNamesTest, EveryNamedSlotRoundTripsAndThreeSlotsHaveNoName)
{
	int named = 0;
	for (int i = 0; i < kPropertyCount; ++i) {
		const char* name = propertyIndex2Name(i);
		if (!name) {
			EXPECT_TRUE(i == 62 || i == 132 || i == 150) << i;
			continue;
		}
		++named;
		// This also fails when two slots share a name, since the lookup can give back only one
		// index.
		EXPECT_EQ(propertyName2Index(name), i) << name;
	}
	// 230 named slots and the three without a name make 233, so a new property changes this
	// number.
	EXPECT_EQ(named, 230);
}

TEST(ReaderTableTest, ReadersByIndex)
{
	// The null rows cover three cases: an index outside the table (-1, 233), the nameless slot 62,
	// and named slots that have no reader.
	struct Case {
		int index;
		PeerValueFunc reader;
	} cases[] = {
		{10, AlignmentPeer::getValue},
		{15, BorderPeer::getValue},
		{12, ColorPeer::getValue},
		{229, ExtentPeer::getValue},
		{13, FillImagePeer::getValue},
		{60, FontPeer::getValue},
		{73, InsetsPeer::getValue},
		{43, IntegerPeer::getValue},
		{77, LayoutDataPeer::getValue},
		{213, StringPeer::getValue},
		{98, BooleanPeer::getValue},
		{62, nullptr},
		{233, nullptr},
		{-1, nullptr},
		{49, nullptr},
		{53, nullptr},
		{228, nullptr},
		{221, nullptr},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(getPropertyPeerValueFunc(c.index, "Button"), c.reader) << c.index;
		EXPECT_EQ(getPropertyPeerValueFunc(c.index, "Anything"), c.reader) << c.index;
	}
	// Adds 1 for each slot with a reader; giving a property a reader, or taking one away, means
	// changing the 121.
	int withReader = 0;
	for (int i = 0; i < kPropertyCount; ++i)
		withReader += getPropertyPeerValueFunc(i, "") != nullptr;
	EXPECT_EQ(withReader, 121);
}

// A "property" element from XML text.
Reference<XMLNode> property(const std::string& inner, const std::string& value = "")
{
	// An empty value leaves the attribute out altogether, so this helper cannot make an attribute
	// that is present but empty. The inner text goes in as markup, unescaped.
	std::string xml = "<property name='x'" + (value.empty() ? "" : " value='" + value + "'") + ">" + inner +
		"</property>";
	return parseXml(xml);
}

std::string text(OVKObject* value)
{
	// A reader's result may have no owner yet, so it is held for this call and deleted on return
	// if nobody else holds it. The returned text is a copy and stays valid.
	Reference<OVKObject> held = value;
	if (!value)
		return "null";
	// These four types are shown by their CSS text, others as class name and text, so an empty
	// string reads "OVKString:" and differs from "null".
	if (auto* e = dynamic_cast<Extent*>(value))
		return e->cssVal();
	if (auto* c = dynamic_cast<Color*>(value))
		return c->cssVal();
	if (auto* i = dynamic_cast<Insets*>(value))
		return i->cssVal();
	if (auto* b = dynamic_cast<Border*>(value))
		return b->cssVal();
	return value->getClassName() + ":" + value->toString();
}

// A missing attribute is treated by type: color, extent and integer give null, a boolean gives
// false and a string gives an empty text.
TEST(ValueReaderTest, ValueAttributeForms)
{
	// A color needs # and six hex digits; the short form #FFF is refused. An extent is a whole
	// number with a known unit, so 12, 10.5px and 1-2px give null. Insets take one, two or four
	// parts: three are refused, yet a bad part in a pair only counts as 0px, so "1px bad" becomes
	// 1px 0px 1px 0px.
	struct Case {
		PeerValueFunc reader;
		const char* value;  // null: no attribute
		const char* read;
	} cases[] = {
		{ColorPeer::getValue, "#ff8000", "#ff8000"},
		{ColorPeer::getValue, "#FFF", "null"},
		{ColorPeer::getValue, "ff8000", "null"},
		{ColorPeer::getValue, "#ff800", "null"},
		{ColorPeer::getValue, "#gg8000", "null"},
		{ColorPeer::getValue, nullptr, "null"},
		{ExtentPeer::getValue, "10px", "10px"},
		{ExtentPeer::getValue, "-3em", "-3em"},
		{ExtentPeer::getValue, "100%", "100%"},
		{ExtentPeer::getValue, "px", "null"},
		{ExtentPeer::getValue, "-", "null"},
		{ExtentPeer::getValue, "12", "null"},
		{ExtentPeer::getValue, nullptr, "null"},
		{ExtentPeer::getValue, "10qq", "null"},
		{ExtentPeer::getValue, "10.5px", "null"},
		{ExtentPeer::getValue, "1-2px", "null"},
		{InsetsPeer::getValue, "5px", "5px"},
		{InsetsPeer::getValue, "1px 2px", "1px 2px"},
		{InsetsPeer::getValue, "1px 2px 3px 4px", "1px 2px 3px 4px"},
		{InsetsPeer::getValue, "1px 2px 3px", "null"},
		{InsetsPeer::getValue, "1px bad", "1px 0px 1px 0px"},
		{IntegerPeer::getValue, "7", "OVKInteger:7"},
		{IntegerPeer::getValue, nullptr, "null"},
		{BooleanPeer::getValue, "true", "OVKBoolean:true"},
		{BooleanPeer::getValue, nullptr, "OVKBoolean:false"},
		{StringPeer::getValue, "hi", "OVKString:hi"},
		{StringPeer::getValue, nullptr, "OVKString:"},
	};
	for (const Case& c : cases) {
		std::string xml = c.value ? "<property name='x' value='" + std::string(c.value) + "'/>"
								  : "<property name='x'/>";
		Reference<XMLNode> element = parseXml(xml);
		EXPECT_EQ(text(c.reader(element.get())), c.read) << (c.value ? c.value : "(none)");
	}
}

TEST(ValueReaderTest, AlignmentWords)
{
	// Unknown words and missing attributes give 0 without failing the whole alignment; center is 4
	// on both axes.
	struct Case {
		const char* xml;
		int horizontal, vertical;
	} cases[] = {
		{"<alignment horizontal='center' vertical='center'/>", 4, 4},
		{"<alignment horizontal='leading' vertical='bottom'/>", 1, 7},
		{"<alignment horizontal='right'/>", 5, 0},
		{"<alignment horizontal='middle' vertical='up'/>", 0, 0},
	};
	for (const Case& c : cases) {
		Reference<OVKObject> value = AlignmentPeer::getValue(property(c.xml).get());
		auto* a = dynamic_cast<Alignment*>(value.get());
		ASSERT_TRUE(a) << c.xml;
		EXPECT_EQ(a->getHor(), c.horizontal) << c.xml;
		EXPECT_EQ(a->getVert(), c.vertical) << c.xml;
	}
	// Without an alignment element there is no result, unlike an element with unknown words.
	EXPECT_EQ(AlignmentPeer::getValue(property("").get()), nullptr);
}

TEST(ValueReaderTest, BordersPlainAndFillImage)
{
	EXPECT_EQ(text(BorderPeer::getValue(property("<border color='#000000' size='1px' style='solid'/>").get())),
		"1px solid #000000");
	// An unknown style still makes a border; its style is -1 and its CSS text is "none".
	Reference<OVKObject> odd = BorderPeer::getValue(property("<border style='wavy'/>").get());
	EXPECT_EQ(dynamic_cast<Border*>(odd.get())->getStyle(), -1);
	EXPECT_EQ(text(odd.get()), "none");
	// Three parts are given but just one is stored: top goes to slot 1, nowhere is no known
	// position, and left has no fill image.
	Reference<OVKObject> fill = BorderPeer::getValue(property(
		"<fill-image-border color='#ffffff' border-insets='2px' content-insets='1px 3px'>"
		"<border-part position='top'><fill-image><image><resource-image-reference resource='t.png'/></image>"
		"</fill-image></border-part>"
		"<border-part position='nowhere'><fill-image><image><resource-image-reference resource='x.png'/></image>"
		"</fill-image></border-part>"
		"<border-part position='left'/></fill-image-border>")
														 .get());
	auto* border = dynamic_cast<FillImageBorder*>(fill.get());
	ASSERT_TRUE(border);
	EXPECT_EQ(border->getColor()->cssVal(), "#ffffff");
	EXPECT_EQ(border->getBorderInsets()->cssVal(), "2px");
	EXPECT_EQ(border->getContentInsets()->cssVal(), "1px 3px");
	EXPECT_EQ(border->getFillImage(1)->getImage(), "t.png");
	// Together with slot 1 this covers slots 0 to 7, so a part stored in the wrong one would show.
	for (int part : {0, 2, 3, 4, 5, 6, 7})
		EXPECT_EQ(border->getFillImage(part), nullptr) << part;
	EXPECT_EQ(BorderPeer::getValue(property("").get()), nullptr);
}

TEST(ValueReaderTest, FillImages)
{
	// An unreadable offset is left null without losing the image, the other offset or the repeat.
	Reference<OVKObject> value = FillImagePeer::getValue(
		property("<fill-image horizontal='5px' vertical='bad' repeat='vertical'><image>"
				 "<resource-image-reference resource='bg.png'/></image></fill-image>")
			.get());
	auto* image = dynamic_cast<FillImage*>(value.get());
	ASSERT_TRUE(image);
	EXPECT_EQ(image->getImage(), "bg.png");
	EXPECT_EQ(image->getHorizontalOffset()->cssVal(), "5px");
	EXPECT_EQ(image->getVerticalOffset(), nullptr);
	EXPECT_EQ(image->getRepeat(), FillImage::REPEAT_VERTICAL);
	Reference<OVKObject> plain = FillImagePeer::getValue(
		property("<fill-image><image><resource-image-reference resource='a'/></image></fill-image>").get());
	EXPECT_EQ(dynamic_cast<FillImage*>(plain.get())->getRepeat(), FillImage::REPEAT);
	// The image name is required: without an image, without a reference or with an empty resource
	// there is no fill image at all.
	for (const char* xml : {"<fill-image><image/></fill-image>",
			 "<fill-image><image><resource-image-reference resource=''/></image></fill-image>", "<fill-image/>"})
		EXPECT_EQ(FillImagePeer::getValue(property(xml).get()), nullptr) << xml;
}

TEST(ValueReaderTest, FontsWithFacesAndStyles)
{
	// Style is a set of bits: bold is 1 and the four others together make 30, that is 2 + 4 + 8 +
	// 16. Only lower-case true counts, so italic='TRUE' adds nothing. Verdana alone brings its
	// fallback chain, while two listed faces give just those two.
	struct Case {
		const char* xml;
		const char* chain;
		unsigned style;
		const char* size;
	} cases[] = {
		{"<font typeface='Verdana' size='10pt' bold='true'/>", "Verdana, Arial, Helvetica, Sans-Serif", 1, "10pt"},
		{"<font bold='true' italic='TRUE'/>", "", 1, "null"},
		{"<font typeface='Fancy'/>", "Fancy", 0, "null"},
		{"<font><typeface name='Verdana'/></font>", "Verdana, Arial, Helvetica, Sans-Serif", 0, "null"},
		{"<font><typeface name='Verdana'/><typeface name='Arial'/></font>", "Verdana, Arial", 0, "null"},
		{"<font underline='true' overline='true' line-through='true' italic='true'/>", "", 30, "null"},
	};
	for (const Case& c : cases) {
		Reference<OVKObject> value = FontPeer::getValue(property(c.xml).get());
		auto* font = dynamic_cast<Font*>(value.get());
		ASSERT_TRUE(font) << c.xml;
		EXPECT_EQ(faceChain(font->getFace()), c.chain) << c.xml;
		EXPECT_EQ(font->getStyle(), c.style) << c.xml;
		EXPECT_EQ(font->getSize() ? font->getSize()->cssVal() : "null", c.size) << c.xml;
	}
	// A built-in name gives the shared face itself, compared here by address.
	EXPECT_EQ(FontPeer::getSimpleFontFace("Courier New"), font::get(11));
	Reference<FontFace> plain = FontPeer::getSimpleFontFace("Sans-Serif");
	EXPECT_NE(plain.get(), font::get(1)) << "the generic families are no built-in names";
}

}  // namespace
}  // namespace ovk
