// The value types and their CSS texts, the extent arithmetic and the shared
// named instances.
#include <gtest/gtest.h>

#include <climits>

#include "tests/webtoolkit/core/face_chain.h"
#include "webtoolkit/core/values.h"

namespace ovk {
namespace {

using test::faceChain;

// The colour uses the low 24 bits of the number: 0x1ffffff prints as "#ffffff". Leading zeros are
// kept, as in "#0a0b0c".
TEST(ColorTest, CssTextIsHashAndSixHexDigits)
{
	struct Case {
		unsigned rgb;
		const char* css;
	} cases[] = {{0x000000, "#000000"}, {0xff8000, "#ff8000"}, {0x0a0b0c, "#0a0b0c"}, {0x1ffffff, "#ffffff"}};
	for (const Case& c : cases) {
		Reference<Color> color = new Color(c.rgb);
		EXPECT_EQ(color->cssVal(), c.css) << std::hex << c.rgb;
	}
	Reference<Color> parts = new Color(0x1ff, 0x80, 0);
	EXPECT_EQ(parts->cssVal(), "#ff8000") << "each part keeps its low 8 bits";
}

TEST(ColorTest, NamedColoursAreSharedAndUnknownNumbersAreBlack)
{
	// Numbers 2 to 5 have colours of their own. Black is number 1, and it is also the answer for
	// 0, 99 and -1, so a lookup gives a usable colour for unknown numbers too.
	struct Case {
		int index;
		unsigned rgb;
	} cases[] = {{2, 0x0000ff}, {3, 0x00ff00}, {4, 0xffffff}, {5, 0xff0000}, {1, 0}, {0, 0}, {99, 0}, {-1, 0}};
	for (const Case& c : cases)
		EXPECT_EQ(color::get(c.index)->getRgb(), c.rgb) << c.index;
	// Compares addresses: a repeated lookup must return the same object.
	EXPECT_EQ(color::get(2), color::get(2));
}

TEST(ExtentTest, CssTextUsesTheLowestUnitBit)
{
	// The units form a bit mask, and the text takes the lowest bit set. PT | CM therefore prints
	// as pt, and -1, with every bit set, prints as px. With no bit set the unit falls back to px.
	struct Case {
		int value, units;
		const char* css;
	} cases[] = {
		{12, Extent::PX, "12px"},
		{-3, Extent::PT, "-3pt"},
		{50, Extent::PERCENT, "50%"},
		{1, Extent::CM, "1cm"},
		{1, Extent::MM, "1mm"},
		{1, Extent::IN, "1in"},
		{1, Extent::EM, "1em"},
		{1, Extent::EX, "1ex"},
		{1, Extent::PC, "1pc"},
		{7, 0, "7px"},
		{7, Extent::PT | Extent::CM, "7pt"},
		{7, -1, "7px"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Extent(c.value, c.units).cssVal(), c.css) << c.units;
}

TEST(ExtentTest, EqualityAcrossUnitsOnlyForExactRatios)
{
	// Equality across units holds where the ratio is a whole number: 12pt to 1pc, 10mm to 1cm,
	// 72pt or 6pc to 1in. So 60pt equals 5pc, but 5pt does not equal 60pc, which would pass if the
	// ratio were applied the wrong way round. An inch is 25.4mm and so differs from 25mm.
	struct Case {
		int a, aUnits, b, bUnits;
		bool equal;
	} cases[] = {
		{60, Extent::PT, 5, Extent::PC, true},
		{5, Extent::PC, 60, Extent::PT, true},
		{5, Extent::PT, 60, Extent::PC, false},
		{2, Extent::CM, 20, Extent::MM, true},
		{20, Extent::MM, 2, Extent::CM, true},
		{1, Extent::IN, 25, Extent::MM, false},
		{72, Extent::PT, 1, Extent::IN, true},
		{6, Extent::PC, 1, Extent::IN, true},
		{1, Extent::PX, 1, Extent::PX, true},
		{1, Extent::PX, 1, Extent::PT, false},
		{3, Extent::EM, 3, Extent::EX, false},
	};
	for (const Case& c : cases) {
		Extent a(c.a, c.aUnits), b(c.b, c.bUnits);
		EXPECT_EQ(a.equals(&b), c.equal) << a.cssVal() << " vs " << b.cssVal();
	}
	EXPECT_FALSE(Extent(1).equals(nullptr));
}

TEST(ExtentTest, AdditionConvertsPrintUnits)
{
	// A mixed sum comes out in the smaller print unit, or in a common one: 1in + 36pt is 72 + 36 =
	// 108pt, 1pc + 1in is 12 + 72 = 84pt. For 1in + 1cm the exact 35.4mm is given as a whole 35mm.
	// Pixels, em and ex have no fixed relation to other units, so mixing them gives null.
	struct Case {
		int a, aUnits, b, bUnits;
		const char* sum;  // null: no sum
	} cases[] = {
		{1, Extent::IN, 36, Extent::PT, "108pt"},
		{1, Extent::CM, 5, Extent::MM, "15mm"},
		{1, Extent::IN, 1, Extent::CM, "35mm"},
		{1, Extent::PX, 1, Extent::PT, nullptr},
		{3, Extent::PX, 4, Extent::PX, "7px"},
		{50, Extent::PERCENT, 25, Extent::PERCENT, "75%"},
		{1, Extent::PC, 1, Extent::IN, "84pt"},
		{1, Extent::EM, 1, Extent::EX, nullptr},
		// Values as large as a style sheet may write stay at the ends of int.
		{INT_MAX, Extent::PX, INT_MAX, Extent::PX, "2147483647px"},
		{INT_MIN, Extent::PX, -1, Extent::PX, "-2147483648px"},
		{INT_MAX, Extent::IN, 1, Extent::PT, "2147483647pt"},
		{INT_MAX, Extent::CM, INT_MAX, Extent::MM, "2147483647mm"},
	};
	for (const Case& c : cases) {
		Extent a(c.a, c.aUnits), b(c.b, c.bUnits);
		Reference<Extent> sum = Extent::add(&a, &b);
		// Stops with both operands named when an expected sum is missing. Cases that expect no sum
		// pass through to the comparison below, where null on either side becomes "null".
		if (c.sum) {
			ASSERT_TRUE(sum) << a.cssVal() << " + " << b.cssVal();
		}
		EXPECT_EQ(sum ? sum->cssVal() : "null", c.sum ? c.sum : "null") << a.cssVal() << " + " << b.cssVal();
	}
	Extent one(1);
	EXPECT_EQ(Extent::add(&one, nullptr), nullptr);
	EXPECT_EQ(Extent::add(nullptr, &one), nullptr);
}

TEST(ExtentTest, StrictParserNeedsANumberAndAKnownUnit)
{
	// The text must be a whole number followed directly by a unit. Unlike the constructor, which
	// takes pixels when no unit is given, the parser refuses a bare "12"; it also refuses a
	// fraction.
	struct Case {
		const char* text;
		const char* parsed;  // null: no value
	} cases[] = {
		{"50%", "50%"},
		{"-5px", "-5px"},
		{"12pt", "12pt"},
		{"12", nullptr},
		{"12xy", nullptr},
		{"", nullptr},
		{"px", nullptr},
		{"10.5px", nullptr},
	};
	for (const Case& c : cases) {
		Reference<Extent> e = Extent::toExtent(c.text);
		EXPECT_EQ(e ? e->cssVal() : "null", c.parsed ? c.parsed : "null") << c.text;
	}
	// The search passes over digits and minus signs wherever they stand, so the unit in "12-3px"
	// begins at index 4. A text without a unit gives -1.
	EXPECT_EQ(Extent::getUnitPosition("12-3px"), 4);
	EXPECT_EQ(Extent::getUnitPosition("123"), -1);
}

TEST(ExtentTest, UnitMasksAndPixels)
{
	// A null extent fits any mask, so an unset value counts as valid. The argument of toPixels is
	// the fallback for other units: 5pt is not converted but gives the 9 passed in.
	Extent px(5), pt(5, Extent::PT);
	EXPECT_TRUE(Extent::validUnits(nullptr, Extent::PX));
	EXPECT_TRUE(Extent::validUnits(&px, Extent::PX | Extent::PERCENT));
	EXPECT_FALSE(Extent::validUnits(&pt, Extent::PX));
	EXPECT_EQ(px.toPixels(9), 5);
	EXPECT_EQ(pt.toPixels(9), 9);
}

TEST(InsetsTest, CssTextPicksTheShortestForm)
{
	auto px = [](int v) { return new Extent(v); };
	// Four equal sides print as one value, and matching opposite sides as two. Sides are compared
	// by Extent::equals, so 1in and 72pt count as equal and print as "1in". An unset side prints
	// as 0px, but next to set sides it keeps the full four-value form, as the last case shows.
	struct Case {
		Reference<Insets> insets;
		const char* css;
	} cases[] = {
		{new Insets(px(5), px(5), px(5), px(5)), "5px"},
		{new Insets(2, 4), "2px 4px"},
		{new Insets(px(1), nullptr, nullptr, nullptr), "1px 0px 0px 0px"},
		{new Insets(nullptr, nullptr, nullptr, nullptr), "0px"},
		{new Insets(1, 2, 3, 4), "1px 2px 3px 4px"},
		{new Insets(new Extent(1, Extent::IN), new Extent(72, Extent::PT)), "1in"},
		{new Insets(nullptr, px(2), nullptr, px(2)), "0px 2px 0px 2px"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.insets->cssVal(), c.css);
	EXPECT_EQ(insets::getDefault()->cssVal(), "0px");
	// The default is one shared object, so both calls give the same address.
	EXPECT_EQ(insets::getDefault(), insets::getDefault());
}

TEST(BorderTest, CssTextAndStyleWords)
{
	// The position of a word in this array is the style number, so the order matters. Numbers
	// outside 0 to 8 read as "none".
	const char* words[] = {"none", "solid", "inset", "outset", "groove", "ridge", "double", "dotted", "dashed"};
	for (int style = 0; style < 9; ++style)
		EXPECT_EQ(Border(nullptr, nullptr, style).getStyleValue(), words[style]);
	EXPECT_EQ(Border(nullptr, nullptr, -1).getStyleValue(), "none");
	EXPECT_EQ(Border(1, color::get(1), 1).cssVal(), "1px solid #000000");
	EXPECT_EQ(Border(2, color::get(5), 12).cssVal(), "2px none #ff0000");
	// Width and colour are left out of the text when they are null, and what remains has no extra
	// spaces.
	EXPECT_EQ(Border(nullptr, nullptr, Border::DASHED).cssVal(), "dashed");
}

TEST(FontTest, BuiltInFacesCarryTheirFullChains)
{
	// A chain lists the face itself and then its alternates, down to a generic family. Numbers
	// without a face of their own, such as 0 and 42, give the same chain as number 6.
	struct Case {
		int number;
		const char* chain;
	} cases[] = {
		{1, "Sans-Serif"},
		{2, "Serif"},
		{3, "Monospace"},
		{4, "Helvetica, Sans-Serif"},
		{5, "Arial, Helvetica, Sans-Serif"},
		{6, "Verdana, Arial, Helvetica, Sans-Serif"},
		{7, "Times, Serif"},
		{8, "Times Roman, Times, Serif"},
		{9, "Times New Roman, Times Roman, Times, Serif"},
		{10, "Courier, Monospace"},
		{11, "Courier New, Courier, Monospace"},
		{0, "Verdana, Arial, Helvetica, Sans-Serif"},
		{42, "Verdana, Arial, Helvetica, Sans-Serif"},
	};
	// Asked before the faces behind it, a face still has its chain.
	for (const Case& c : cases)
		EXPECT_EQ(faceChain(font::get(c.number)), c.chain) << c.number;
	// The alternate is the shared face itself, not a copy with the same name.
	EXPECT_EQ(font::get(4)->getAlternate(), font::get(1));
}

TEST(FontTest, StyleBits)
{
	// Each attribute has its own bit, from 1 for bold to 16 for line-through, and they combine
	// freely: 31 sets all five. Plain means that none of them is set.
	struct Case {
		unsigned style;
		bool plain, bold, italic, underline, overline, lineThrough;
	} cases[] = {
		{0, true, false, false, false, false, false},
		{1, false, true, false, false, false, false},
		{2, false, false, true, false, false, false},
		{4, false, false, false, true, false, false},
		{8, false, false, false, false, true, false},
		{16, false, false, false, false, false, true},
		{31, false, true, true, true, true, true},
	};
	for (const Case& c : cases) {
		Font f(nullptr, c.style, nullptr);
		EXPECT_EQ(f.isPlain(), c.plain) << c.style;
		EXPECT_EQ(f.isBold(), c.bold) << c.style;
		EXPECT_EQ(f.isItalic(), c.italic) << c.style;
		EXPECT_EQ(f.isUnderline(), c.underline) << c.style;
		EXPECT_EQ(f.isOverline(), c.overline) << c.style;
		EXPECT_EQ(f.isLineThrough(), c.lineThrough) << c.style;
	}
}

TEST(AlignmentTest, CodesAreStoredUnchanged)
{
	// Values such as 42 and -1 come back as given, so the constructor does no range check; code
	// that reads an alignment has to cope with unknown codes.
	for (int h : {0, 1, 2, 3, 4, 5, 42})
		for (int v : {0, 4, 6, 7, -1}) {
			Alignment a(h, v);
			EXPECT_EQ(a.getHor(), h);
			EXPECT_EQ(a.getVert(), v);
		}
}

TEST(ContentTypeTest, KindsAndTheirBinaryFlag)
{
	// The three image kinds are the binary ones. Unknown kinds such as 0 and 9 are treated as
	// plain text.
	struct Case {
		int kind;
		const char* mime;
		bool binary;
	} cases[] = {
		{1, "image/gif", true},
		{2, "image/png", true},
		{3, "image/jpeg", true},
		{4, "multipart/form-data", false},
		{5, "text/html", false},
		{6, "text/javascript", false},
		{7, "text/plain", false},
		{8, "text/xml", false},
		{0, "text/plain", false},
		{9, "text/plain", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(contenttype::get(c.kind)->getMimeType(), c.mime) << c.kind;
		EXPECT_EQ(contenttype::get(c.kind)->isBinary(), c.binary) << c.kind;
	}
}

TEST(FillImageBorderTest, EightPartsWithTheirNames)
{
	// The parts run row by row from the top left to the bottom right, without the centre. Each
	// part's image is named after its position, so a mix-up between slots would show.
	const char* names[] = {"tl", "t", "tr", "l", "r", "bl", "b", "br"};
	Reference<FillImageBorder> border = new FillImageBorder();
	for (int part = 0; part < 8; ++part) {
		EXPECT_EQ(FillImageBorder::getBorderImageName(part), names[part]);
		border->setFillImage(part, new FillImage(names[part]));
	}
	EXPECT_EQ(FillImageBorder::getBorderImageName(8), "");
	EXPECT_EQ(FillImageBorder::getBorderImageName(-1), "");
	// Index 8 is one past the last part: the write is dropped and the read gives null. Reading
	// part 5 afterwards shows that the stored parts are still in place.
	border->setFillImage(8, new FillImage("outside"));
	EXPECT_EQ(border->getFillImage(8), nullptr);
	EXPECT_EQ(border->getFillImage(5)->getImage(), "bl");
	EXPECT_EQ(FillImage("x").getRepeat(), FillImage::REPEAT);
}

// The flag passed in is true for left to right.
TEST(LayoutDirectionTest, CssText)
{
	EXPECT_EQ(LayoutDirection(true).cssVal(), "ltr");
	EXPECT_EQ(LayoutDirection(false).cssVal(), "rtl");
}

}  // namespace
}  // namespace ovk
