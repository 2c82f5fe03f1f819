// Property values as CSS: fonts, colours, borders, fill images, alignments,
// cell layout data and images, written into a CssStyle or straight into
// element attributes. These texts are what the browser receives.
#pragma once

#include "webtoolkit/engine/css_style.h"

#include <string>

namespace ovk {

class Alignment;
class Border;
class CellLayoutData;
class Color;
class Component;
class Extent;
class FillImage;
class Font;
class FontFace;
class Insets;
class RenderContext;
class XMLNode;

// "top", "left", "right" and "bottom" of the insets ("0" for a missing side).
void renderPositionToStyle(const Insets* insets, CssStyle* style);

namespace fontrender {
void renderToStyle(CssStyle* style, const Font* font);
void renderToStyle(CssStyle* style, const Component* component);
void renderToElement(XMLNode* element, const Component* component, int property, const std::string& attribute);
// "Verdana,Arial" along the fallback chain.
std::string renderFontFamilyValue(const FontFace* face);
}  // namespace fontrender

namespace colorrender {
void renderToStyle(CssStyle* style, const Color* foreground, const Color* background,
	const std::string& foregroundName = "color", const std::string& backgroundName = "background-color");
// The render properties "foreground" and "background".
void renderToStyle(CssStyle* style, const Component* component);
void renderToStyle(CssStyle* style, const Component* component, int foreground, int background,
	const std::string& foregroundName = "color", const std::string& backgroundName = "background-color");
void renderToElement(XMLNode* element, const Color* foreground, const Color* background,
	const std::string& foregroundName, const std::string& backgroundName);
void renderToElement(XMLNode* element, const Component* component, int foreground, int background,
	const std::string& foregroundName, const std::string& backgroundName);
}  // namespace colorrender

namespace borderrender {
void renderToStyle(CssStyle* style, const Border* border);
void renderToStyle(CssStyle* style, const Component* component, int property);
void renderToElement(XMLNode* element, const Border* border, const std::string& sizeName, const std::string& styleName,
	const std::string& colorName);
}  // namespace borderrender

namespace fillimagerender {
// Bit of the flags that allows the alpha filter for browsers that need it.
constexpr int ALPHA_FILTER = 2;
// Writes nothing without the browser's client properties.
void renderToStyle(CssStyle* style, const RenderContext* context, const FillImage* image, int flags);
void renderToElement(XMLNode* element, const RenderContext* context, const FillImage* image, int flags,
	const std::string& attribute);
void renderToElement(XMLNode* element, const RenderContext* context, const Component* component, int property,
	int flags, const std::string& attribute);
std::string repeatText(int repeat);
}  // namespace fillimagerender

namespace alignmentrender {
std::string getHorCssValue(int code);
std::string getVertCssValue(int code);
// Leading and trailing resolved by the component's layout direction.
int getRenderedHor(const Alignment* alignment, const Component* component);
void renderToStyle(CssStyle* style, const Alignment* alignment, const Component* component = nullptr);
// "align" and "valign".
void renderToElement(XMLNode* element, const Alignment* alignment, const Component* component);
// Orientation codes of the three-cell table for a text position.
int stateTextPos2Orient(const Alignment* alignment, const Component* component);
int iconTextPos2Orient(const Alignment* alignment, const Component* component);
}  // namespace alignmentrender

namespace celllayoutdatarender {
void renderToElementAndStyle(XMLNode* cell, CssStyle* style, const Component* component,
	const CellLayoutData* layoutData, const std::string& defaultPadding);
void renderBackgroundImageToStyle(CssStyle* style, const RenderContext* context, const Component* component,
	const CellLayoutData* layoutData);
}  // namespace celllayoutdatarender

namespace imagerender {
XMLNode* createSpacer(int width, int height);
XMLNode* createImageElement(const std::string& url, const Extent* maxWidth, const Extent* maxHeight);
}  // namespace imagerender

}  // namespace ovk
