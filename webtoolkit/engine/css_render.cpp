/*
 * Translates property values into CSS declarations or element attributes, one namespace per kind
 * of value. The component overloads look up the property with renderValue and pass the result to
 * the overloads that take the value itself, where the text is made. A missing value generally
 * writes nothing, so the browser's default or an inherited setting stays in force. The functions
 * keep no state; results go into the CssStyle or XMLNode passed in, or are returned. Cell
 * rendering builds on the colour, alignment and fill image functions.
 */
#include "webtoolkit/engine/css_render.h"

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/peer_support.h"
#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

// Without a component or a direction the answer is left to right; knownLeftToRight answers the
// opposite in both cases, so the two are not interchangeable.
bool isLeftToRight(const Component* component)
{
	if (!component)
		return true;
	Reference<LayoutDirection> direction = component->getRenderLayoutDirection();
	return !direction || direction->isLeftToRight();
}

// Only a component whose direction is known to be left to right counts here.
bool knownLeftToRight(const Component* component)
{
	if (!component)
		return false;
	Reference<LayoutDirection> direction = component->getRenderLayoutDirection();
	return direction && direction->isLeftToRight();
}

}  // namespace

void renderPositionToStyle(const Insets* insets, CssStyle* style)
{
	if (!style || !insets)
		return;
	// A missing side is written as "0" rather than left out, so an absolutely placed box is pinned
	// on all four sides.
	auto side = [](const Extent* e) { return e ? e->cssVal() : std::string("0"); };
	style->setAttr("top", side(insets->getTop()));
	style->setAttr("left", side(insets->getLeft()));
	style->setAttr("right", side(insets->getRight()));
	style->setAttr("bottom", side(insets->getBottom()));
}

namespace fontrender {

void renderToStyle(CssStyle* style, const Font* font)
{
	if (!style || !font)
		return;
	if (font->getFace())
		style->setAttr("font-family", renderFontFamilyValue(font->getFace()));
	if (font->getSize())
		style->setAttr("font-size", font->getSize()->cssVal());
	// A plain font ends here without writing "normal" values, so a weight or style inherited from
	// a surrounding element is not reset.
	if (font->isPlain())
		return;
	if (font->isBold())
		style->setAttr("font-weight", "bold");
	if (font->isItalic())
		style->setAttr("font-style", "italic");
	// The decorations share one CSS property, so they are joined into one value: underline with
	// line-through gives "underline line-through". Without underline the text starts with a space,
	// which CSS ignores.
	if (font->isUnderline() || font->isOverline() || font->isLineThrough()) {
		std::string decoration = font->isUnderline() ? "underline" : "";
		if (font->isOverline())
			decoration += " overline";
		if (font->isLineThrough())
			decoration += " line-through";
		style->setAttr("text-decoration", decoration);
	}
}

void renderToStyle(CssStyle* style, const Component* component)
{
	if (component)
		renderToStyle(style, renderValue<Font>(component, prop::FONT));
}

void renderToElement(XMLNode* element, const Component* component, int property, const std::string& attribute)
{
	if (!element || !component)
		return;
	// A component without this font leaves the style empty, and an empty style adds no attribute
	// to the element.
	CssStyle style;
	renderToStyle(&style, renderValue<Font>(component, property));
	style.renderToElement(element, attribute);
}

std::string renderFontFamilyValue(const FontFace* face)
{
	std::string out;
	// Only the first face goes without a leading comma; the alternates follow in order of
	// preference. A null face gives an empty text.
	for (const FontFace* f = face; f; f = f->getAlternate())
		out += (f == face ? "" : ",") + f->getName();
	return out;
}

}  // namespace fontrender

namespace colorrender {

void renderToStyle(CssStyle* style, const Color* foreground, const Color* background, const std::string& foregroundName,
	const std::string& backgroundName)
{
	if (!style)
		return;
	if (foreground)
		style->setAttr(foregroundName, foreground->cssVal());
	if (background)
		style->setAttr(backgroundName, background->cssVal());
}

void renderToStyle(CssStyle* style, const Component* component)
{
	if (style && component)
		renderToStyle(style, component, prop::FOREGROUND, prop::BACKGROUND);
}

void renderToStyle(CssStyle* style, const Component* component, int foreground, int background,
	const std::string& foregroundName, const std::string& backgroundName)
{
	if (component)
		renderToStyle(style, renderValue<Color>(component, foreground), renderValue<Color>(component, background),
			foregroundName, backgroundName);
}

void renderToElement(XMLNode* element, const Color* foreground, const Color* background,
	const std::string& foregroundName, const std::string& backgroundName)
{
	if (!element)
		return;
	if (foreground)
		element->setAttr(foregroundName, foreground->cssVal());
	if (background)
		element->setAttr(backgroundName, background->cssVal());
}

void renderToElement(XMLNode* element, const Component* component, int foreground, int background,
	const std::string& foregroundName, const std::string& backgroundName)
{
	if (component)
		renderToElement(element, renderValue<Color>(component, foreground), renderValue<Color>(component, background),
			foregroundName, backgroundName);
}

}  // namespace colorrender

namespace borderrender {

void renderToStyle(CssStyle* style, const Border* border)
{
	if (style && border)
		style->setAttr("border", border->cssVal());
}

void renderToStyle(CssStyle* style, const Component* component, int property)
{
	if (component)
		renderToStyle(style, renderValue<Border>(component, property));
}

void renderToElement(XMLNode* element, const Border* border, const std::string& sizeName, const std::string& styleName,
	const std::string& colorName)
{
	if (!element || !border)
		return;
	if (border->getSize())
		element->setAttr(sizeName, border->getSize()->cssVal());
	// The style is written for every border, while size and colour appear only when the border has
	// them.
	element->setAttr(styleName, border->getStyleValue());
	if (border->getColor())
		element->setAttr(colorName, border->getColor()->cssVal());
}

}  // namespace borderrender

namespace fillimagerender {

std::string repeatText(int repeat)
{
	switch (repeat) {
	case FillImage::NO_REPEAT:
		return "no-repeat";
	case FillImage::REPEAT_HORIZONTAL:
		return "repeat-x";
	case FillImage::REPEAT_VERTICAL:
		return "repeat-y";
	// Repeating in both directions, and any code not listed above, ends here; it is also the CSS
	// default.
	default:
		return "repeat";
	}
}

void renderToStyle(CssStyle* style, const RenderContext* context, const FillImage* image, int flags)
{
	if (!style || !context || !image)
		return;
	const ClientPropertyView* client = context->getClientProperties();
	if (!client)
		return;
	const std::string& url = image->getImage();
	// The filter is used only when the caller allows it and the browser needs it. Callers passing
	// 0 for the flags, such as the content pane, get the plain background image in every browser.
	if ((flags & ALPHA_FILTER) && client->getBoolean(clientprop::PNG_ALPHA_FILTER_REQUIRED)) {
		// The filter paints the image itself, so the normal background is switched off to keep it
		// from being drawn twice.
		style->setAttr("background-image", "none");
		style->setAttr("filter",
			"progid:DXImageTransform.Microsoft.AlphaImageLoader(src='" + url + "', sizingMethod='scale')");
	} else {
		style->setAttr("background-image", "url(" + url + ")");
	}
	if (client->getBoolean(clientprop::BACKGROUND_ATTACHMENT_FIXED))
		style->setAttr("background-attachment", "fixed");
	style->setAttr("background-repeat", repeatText(image->getRepeat()));
	const Extent* x = image->getHorizontalOffset();
	const Extent* y = image->getVerticalOffset();
	// CSS takes the two offsets as a pair, so a missing one is filled in: a horizontal offset of
	// 10px alone gives "10px 0px". With neither set, the property is left out.
	if (x || y)
		style->setAttr("background-position",
			(x ? x->cssVal() : std::string("0px")) + " " + (y ? y->cssVal() : std::string("0px")));
}

void renderToElement(XMLNode* element, const RenderContext* context, const FillImage* image, int flags,
	const std::string& attribute)
{
	if (!element)
		return;
	CssStyle style;
	renderToStyle(&style, context, image, flags);
	style.renderToElement(element, attribute);
}

void renderToElement(XMLNode* element, const RenderContext* context, const Component* component, int property,
	int flags, const std::string& attribute)
{
	if (component)
		renderToElement(element, context, renderValue<FillImage>(component, property), flags, attribute);
}

}  // namespace fillimagerender

namespace alignmentrender {

std::string getHorCssValue(int code)
{
	switch (code) {
	case Alignment::LEFT:
		return "left";
	case Alignment::CENTER:
		return "center";
	case Alignment::RIGHT:
		return "right";
	// The default alignment and an unresolved leading or trailing give an empty text, which
	// callers take as "write nothing". Codes must therefore pass through getRenderedHor first.
	default:
		return "";
	}
}

std::string getVertCssValue(int code)
{
	switch (code) {
	// Both "vertical-align" and "valign" call the centre "middle", unlike the horizontal "center".
	case Alignment::CENTER:
		return "middle";
	case Alignment::TOP:
		return "top";
	case Alignment::BOTTOM:
		return "bottom";
	default:
		return "";
	}
}

// Leading in a right-to-left component becomes RIGHT, trailing becomes LEFT. Other codes pass
// unchanged, and a null alignment counts as DEFAULT.
int getRenderedHor(const Alignment* alignment, const Component* component)
{
	int code = alignment ? alignment->getHor() : Alignment::DEFAULT;
	bool ltr = isLeftToRight(component);
	if (code == Alignment::LEADING)
		return ltr ? Alignment::LEFT : Alignment::RIGHT;
	if (code == Alignment::TRAILING)
		return ltr ? Alignment::RIGHT : Alignment::LEFT;
	return code;
}

void renderToStyle(CssStyle* style, const Alignment* alignment, const Component* component)
{
	if (!style || !alignment)
		return;
	std::string horizontal = getHorCssValue(getRenderedHor(alignment, component));
	if (!horizontal.empty())
		style->setAttr("text-align", horizontal);
	std::string vertical = getVertCssValue(alignment->getVert());
	if (!vertical.empty())
		style->setAttr("vertical-align", vertical);
}

void renderToElement(XMLNode* element, const Alignment* alignment, const Component* component)
{
	if (!element || !alignment)
		return;
	std::string horizontal = getHorCssValue(getRenderedHor(alignment, component));
	if (!horizontal.empty())
		element->setAttr("align", horizontal);
	std::string vertical = getVertCssValue(alignment->getVert());
	if (!vertical.empty())
		element->setAttr("valign", vertical);
}

namespace {

// The state (check mark) and the icon stand on opposite sides of the text for
// one text position, so one orientation is the other's mirror.
int textPos2Orient(const Alignment* alignment, const Component* component, bool stateFirst)
{
	// No alignment gives 1 for state and icon alike, as does the default case at the end; the
	// mirroring holds only for an explicit position.
	if (!alignment)
		return 1;
	// A vertical position takes precedence over a horizontal one. For TOP the state gets 3 and the
	// icon 2; for any other vertical value they swap.
	if (alignment->getVert() != Alignment::DEFAULT) {
		bool top = alignment->getVert() == Alignment::TOP;
		return stateFirst ? (top ? 3 : 2) : (top ? 2 : 3);
	}
	// LEFT and RIGHT depend on direction, and an unknown direction is treated as right to left.
	// For the state, LEFT gives 1 in a left-to-right component and 0 otherwise; for the icon, 0
	// and 1.
	bool ltr = knownLeftToRight(component);
	int before = stateFirst ? 1 : 0, after = stateFirst ? 0 : 1;
	switch (alignment->getHor()) {
	case Alignment::LEFT:
		return ltr ? before : after;
	case Alignment::RIGHT:
		return ltr ? after : before;
	// Trailing and leading need no direction here: they equal RIGHT and LEFT of a left-to-right
	// component.
	case Alignment::TRAILING:
		return stateFirst ? 0 : 1;
	case Alignment::LEADING:
		return stateFirst ? 1 : 0;
	default:
		return 1;
	}
}

}  // namespace

int stateTextPos2Orient(const Alignment* alignment, const Component* component)
{
	return textPos2Orient(alignment, component, true);
}

int iconTextPos2Orient(const Alignment* alignment, const Component* component)
{
	return textPos2Orient(alignment, component, false);
}

}  // namespace alignmentrender

namespace celllayoutdatarender {

void renderToElementAndStyle(XMLNode* cell, CssStyle* style, const Component* component,
	const CellLayoutData* layoutData, const std::string& defaultPadding)
{
	// Padding is settled before the null check below because the default applies even to a cell
	// without layout data. The cell's own insets win over the default.
	if (style) {
		if (layoutData && layoutData->getInsets())
			style->setAttr("padding", layoutData->getInsets()->cssVal());
		else if (!defaultPadding.empty())
			style->setAttr("padding", defaultPadding);
	}
	if (!layoutData)
		return;
	// The null foreground limits this to the background colour. Either target may be null, since
	// the functions called here check it themselves.
	colorrender::renderToStyle(style, nullptr, layoutData->getBackground());
	alignmentrender::renderToElement(cell, layoutData->getAlignment(), component);
}

void renderBackgroundImageToStyle(CssStyle* style, const RenderContext* context, const Component* component,
	const CellLayoutData* layoutData)
{
	if (component && layoutData && layoutData->getBackgroundImage())
		fillimagerender::renderToStyle(style, context, layoutData->getBackgroundImage(), 0);
}

}  // namespace celllayoutdatarender

namespace imagerender {

// Returns a new node attached to no parent; placing it is up to the caller. The sizes are written
// as bare numbers, which HTML reads as pixels.
XMLNode* createSpacer(int width, int height)
{
	XMLNode* img = new XMLNode("img");
	img->setAttr("src", "/ovk/core/img/spacer.gif");
	img->setAttr("alt", "");
	img->setAttr("width", std::to_string(width));
	img->setAttr("height", std::to_string(height));
	return img;
}

XMLNode* createImageElement(const std::string& url, const Extent* maxWidth, const Extent* maxHeight)
{
	XMLNode* img = new XMLNode("img");
	img->setAttr("src", url);
	img->setAttr("alt", "");
	CssStyle style;
	// Keeps browsers from framing an image that stands inside a link.
	style.setAttr("border", "none");
	// These are upper limits, not sizes: an image smaller than both keeps its natural size.
	if (maxWidth)
		style.setAttr("max-width", maxWidth->cssVal());
	if (maxHeight)
		style.setAttr("max-height", maxHeight->cssVal());
	img->setAttr("style", style.renderInline());
	return img;
}

}  // namespace imagerender

}  // namespace ovk
