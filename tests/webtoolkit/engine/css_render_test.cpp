/*
 * Turns the toolkit's value objects (fonts, colours, borders, insets, alignments, fill images)
 * into inline style text and compares the whole string. Most checks are table rows that fill an
 * empty CssStyle and call renderInline(), which writes the attributes sorted by name, so expected
 * strings are alphabetical whatever order a renderer writes in. Alignment results also depend on
 * the direction of the application a component is registered with, and fill images on the quirks
 * of the browser in the render context.
 */
#include "webtoolkit/core/application.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/layout_data.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/xml_text.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

// A browser with the given quirks switched on.
struct Browser : ClientPropertyView {
	bool alphaFilter = false;
	bool fixedAttachment = false;
	// Any index other than these two reads as false, so a Browser with both fields left alone has
	// no quirks.
	bool getBoolean(int index) const override
	{
		return (index == clientprop::PNG_ALPHA_FILTER_REQUIRED && alphaFilter) ||
			(index == clientprop::BACKGROUND_ATTACHMENT_FIXED && fixedAttachment);
	}
};

class DirectedApplication : public Application {
public:
	explicit DirectedApplication(bool leftToRight) : leftToRight_(leftToRight) {}
	Reference<LayoutDirection> getLayoutDirection() const override { return new LayoutDirection(leftToRight_); }

private:
	bool leftToRight_;
};

// A row registered with an application of the given direction.
struct DirectedRow {
	// The application is declared ahead of the row, so it is built first and released last.
	explicit DirectedRow(bool leftToRight) : app(new DirectedApplication(leftToRight)), row(new Row())
	{
		row->registerToApp(app.get());
	}
	// Unregisters in the body, while both members are still alive; they are released only
	// afterwards.
	~DirectedRow() { row->registerToApp(nullptr); }
	Reference<Application> app;
	Reference<Row> row;
};

TEST(CssStyle, FirstWriterWinsAndNamesAreOrdered)
{
	CssStyle style;
	style.setAttr("width", "1px");
	style.setAttr("position", "absolute");
	style.setAttr("color", "#ff0000");
	// Ignored, since color is already set: the red from the line before stays.
	style.setAttr("color", "#00ff00");
	EXPECT_EQ("color:#ff0000;position:absolute;width:1px;", style.renderInline());

	// The target comes first and the source second. The source is not set yet, so no empty target
	// may appear.
	style.copyAttr("border-bottom-width", "border-top-width");
	EXPECT_FALSE(style.hasAttr("border-bottom-width"));
	style.setAttr("border-top-width", "2px");
	style.setAttr("border-bottom-width", "1px");
	// Unlike setAttr, a copy replaces what is there: the bottom width goes from 1px to 2px.
	style.copyAttr("border-bottom-width", "border-top-width");
	EXPECT_EQ("2px", style.getAttr("border-bottom-width"));
	EXPECT_EQ("", CssStyle().renderInline());
}

TEST(CssRender, ValuesAsStyleText)
{
	// Has to live until the loop below is done, because the rows capture rtlRow and call it only
	// there.
	DirectedRow rtl(false);
	Row* rtlRow = rtl.row.get();
	Reference<FontFace> verdana = new FontFace("Verdana", new FontFace("Arial"));
	struct Case {
		const char* name;
		std::function<void(CssStyle&)> render;
		const char* expected;
	};
	const Case cases[] = {
		{"left inset only",
			[](CssStyle& s) {
				// The fourth argument is the left side. The three null sides come out as 0 rather
				// than being left out.
				Reference<Insets> insets = new Insets(nullptr, nullptr, nullptr, new Extent(5));
				renderPositionToStyle(insets.get(), &s);
			},
			"bottom:0;left:5px;right:0;top:0;"},
		{"overline keeps the leading blank",
			[](CssStyle& s) {
				// Overline alone gives a blank after the colon, while the underlined row further
				// down has none; the comparison is exact, so the blank counts.
				fontrender::renderToStyle(&s, Reference<Font>(new Font(nullptr, Font::OVERLINE, nullptr)).get());
			},
			"text-decoration: overline;"},
		{"plain font with a size",
			[](CssStyle& s) {
				// Style 0 adds no font-style, font-weight or text-decoration, so the size stands
				// alone.
				fontrender::renderToStyle(&s, Reference<Font>(new Font(nullptr, 0, new Extent(12))).get());
			},
			"font-size:12px;"},
		{"face chain, bold italic underline struck",
			[&](CssStyle& s) {
				Reference<Font> font = new Font(verdana.get(),
					Font::BOLD | Font::ITALIC | Font::UNDERLINE | Font::LINE_THROUGH, nullptr);
				fontrender::renderToStyle(&s, font.get());
			},
			"font-family:Verdana,Arial;font-style:italic;font-weight:bold;text-decoration:underline line-through;"},
		{"colours",
			[](CssStyle& s) {
				Reference<Color> f = new Color(0xff0000), b = new Color(0x0000ff);
				colorrender::renderToStyle(&s, f.get(), b.get());
			},
			"background-color:#0000ff;color:#ff0000;"},
		{"border",
			[](CssStyle& s) {
				Reference<Border> border = new Border(2, new Color(0u), Border::SOLID);
				borderrender::renderToStyle(&s, border.get());
			},
			"border:2px solid #000000;"},
		{"leading in a right-to-left tree",
			[&](CssStyle& s) {
				// Leading is resolved through the row's application: right-to-left makes it right.
				// The vertical CENTER is written as middle.
				Reference<Alignment> a = new Alignment(Alignment::LEADING, Alignment::CENTER);
				alignmentrender::renderToStyle(&s, a.get(), rtlRow);
			},
			"text-align:right;vertical-align:middle;"},
		{"leading without a component",
			[](CssStyle& s) {
				// With no component to ask for a direction, leading falls back to left, and a
				// DEFAULT vertical part writes nothing.
				Reference<Alignment> a = new Alignment(Alignment::LEADING, Alignment::DEFAULT);
				alignmentrender::renderToStyle(&s, a.get());
			},
			"text-align:left;"},
		{"cell data without insets and no default padding",
			[](CssStyle& s) {
				// Neither insets nor a default are given, so no padding attribute may be written,
				// not even an empty one.
				Reference<RowLayoutData> data = new RowLayoutData();
				celllayoutdatarender::renderToElementAndStyle(nullptr, &s, nullptr, data.get(), "");
			},
			""},
		{"cell data with insets and background",
			[](CssStyle& s) {
				Reference<RowLayoutData> data = new RowLayoutData();
				// The data's own insets win over the default passed below: 3px, not 1px.
				data->setInsets(new Insets(new Extent(3)));
				data->setBackground(new Color(0x00ff00));
				celllayoutdatarender::renderToElementAndStyle(nullptr, &s, nullptr, data.get(), "1px");
			},
			"background-color:#00ff00;padding:3px;"},
		{"no cell data, default padding",
			[](CssStyle& s) { celllayoutdatarender::renderToElementAndStyle(nullptr, &s, nullptr, nullptr, "0px"); },
			"padding:0px;"},
	};
	for (const Case& c : cases) {
		// A fresh style for each row; with the first writer winning, a shared one would carry
		// values over into later rows.
		CssStyle style;
		c.render(style);
		EXPECT_EQ(c.expected, style.renderInline()) << c.name;
	}
}

TEST(CssRender, FillImageFollowsTheBrowser)
{
	// Only the vertical offset is given, so the missing horizontal one is filled in as 0px in the
	// position.
	Reference<FillImage> yOnly = new FillImage("/i.png", nullptr, new Extent(10), FillImage::NO_REPEAT);
	Reference<FillImage> plain = new FillImage("/i.png");
	Browser modern, oldIe;
	oldIe.alphaFilter = true;
	oldIe.fixedAttachment = true;
	struct Case {
		const char* name;
		const ClientPropertyView* browser;
		const FillImage* image;
		int flags;
		const char* expected;
	};
	// The quirk alone does not bring in the filter; the caller's flag must allow it too. With
	// both, the image moves into the filter and background-image becomes none. With flag 1 the
	// same browser gets the ordinary url. Without client properties nothing is written at all.
	const Case cases[] = {
		{"no client properties", nullptr, plain.get(), 0, ""},
		{"vertical offset only", &modern, yOnly.get(), 0,
			"background-image:url(/i.png);background-position:0px 10px;background-repeat:no-repeat;"},
		{"alpha filter allowed", &oldIe, yOnly.get(), fillimagerender::ALPHA_FILTER,
			"background-attachment:fixed;background-image:none;background-position:0px 10px;"
			"background-repeat:no-repeat;filter:progid:DXImageTransform.Microsoft.AlphaImageLoader(src='/i.png', "
			"sizingMethod='scale');"},
		{"flag 1 leaves the filter off", &oldIe, plain.get(), 1,
			"background-attachment:fixed;background-image:url(/i.png);background-repeat:repeat;"},
	};
	for (const Case& c : cases) {
		Reference<RenderContext> context = new RenderContext(new ServerMessage());
		context->setClientProperties(c.browser);
		CssStyle style;
		fillimagerender::renderToStyle(&style, context.get(), c.image, c.flags);
		EXPECT_EQ(c.expected, style.renderInline()) << c.name;
		Reference<XMLNode> element = new XMLNode("div");
		// The element route must put the same text into the named attribute as the style route
		// gave above.
		fillimagerender::renderToElement(element.get(), context.get(), c.image, c.flags, "style");
		EXPECT_EQ(c.expected, element->getAttr("style")) << c.name;
	}
}

TEST(CssRender, TextPositionToOrientation)
{
	struct Case {
		int hor, vert;
		bool ltrComponent;
		int state, icon;
	};
	// The state and icon columns mirror each other, 0 with 1 and 2 with 3, except when no position
	// is given, where both are 1. Trailing with the left-to-right row matches RIGHT, 0 and 1. LEFT
	// depends on the component: 1 and 0 with the row, 0 and 1 without one.
	const Case cases[] = {
		{Alignment::TRAILING, 0, true, 0, 1},
		{0, Alignment::BOTTOM, true, 2, 3},
		{0, Alignment::TOP, true, 3, 2},
		{Alignment::LEFT, 0, true, 1, 0},
		{Alignment::LEFT, 0, false, 0, 1},
		{Alignment::RIGHT, 0, true, 0, 1},
		{Alignment::LEADING, 0, false, 1, 0},
		{0, 0, true, 1, 1},
	};
	DirectedRow ltr(true);
	Row* row = ltr.row.get();
	for (const Case& c : cases) {
		Reference<Alignment> a = new Alignment(c.hor, c.vert);
		const Component* component = c.ltrComponent ? row : nullptr;
		EXPECT_EQ(c.state, alignmentrender::stateTextPos2Orient(a.get(), component)) << c.hor << "," << c.vert;
		EXPECT_EQ(c.icon, alignmentrender::iconTextPos2Orient(a.get(), component)) << c.hor << "," << c.vert;
	}
	// A null alignment counts as no position, the same 1 as the row of zeros.
	EXPECT_EQ(1, alignmentrender::iconTextPos2Orient(nullptr, row));
}

TEST(CssRender, Images)
{
	// Width comes first, then height.
	Reference<XMLNode> spacer = imagerender::createSpacer(5, 1);
	EXPECT_EQ("<img alt=\"\" height=\"1\" src=\"/ovk/core/img/spacer.gif\" width=\"5\" />", renderXml(*spacer));
	Reference<Extent> w = new Extent(40), h = new Extent(20);
	Reference<XMLNode> image = imagerender::createImageElement("/a.png", w.get(), h.get());
	// The extents become upper limits in the style, so a smaller picture is not stretched to 40 by
	// 20.
	EXPECT_EQ("border:none;max-height:20px;max-width:40px;", image->getAttr("style"));
}

}  // namespace
}  // namespace ovk
