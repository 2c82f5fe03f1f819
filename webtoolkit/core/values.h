// The immutable value types that component properties hold besides plain
// numbers and texts: colours, insets, borders, fonts, fill images,
// alignments, content types and the layout direction, with their CSS texts
// and the shared named instances.
#pragma once

#include "webtoolkit/core/extent.h"

namespace ovk {

// Has no setters, which is what lets one instance from color::get be shared by many holders.
class Color : public OVKObject {
public:
	// Drops everything above the low 24 bits, so 0xff112233 is stored as 0x112233.
	explicit Color(unsigned rgb) : rgb_(rgb & 0xffffff) {}
	// Each channel keeps its low 8 bits and is not clamped: 256 becomes 0 and -1 becomes 255.
	Color(int r, int g, int b) : rgb_(((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff)) {}
	std::string getClassName() const override { return "Color"; }
	unsigned getRgb() const { return rgb_; }
	int getRed() const { return (rgb_ >> 16) & 0xff; }
	int getGreen() const { return (rgb_ >> 8) & 0xff; }
	int getBlue() const { return rgb_ & 0xff; }
	std::string cssVal() const;

private:
	unsigned rgb_;  // 0x00RRGGBB
};

// A side may be null; cssVal writes such a side as "0px" when the others differ from it, and four
// null sides as a single "0px".
class Insets : public OVKObject {
public:
	// The shorter constructors all end in the four-sided one, so here one Extent object is held by
	// all four sides.
	explicit Insets(Extent* all) : Insets(all, all, all, all) {}
	Insets(Extent* vertical, Extent* horizontal) : Insets(vertical, horizontal, vertical, horizontal) {}
	// Parameters follow the CSS order top, right, bottom, left, while the initialisers follow the
	// order in which the members are declared.
	Insets(Extent* top, Extent* right, Extent* bottom, Extent* left)
		: top_(top), bottom_(bottom), left_(left), right_(right)
	{
	}
	// Makes two Extents, not four: top and bottom share one, left and right the other.
	Insets(int vertical, int horizontal) : Insets(new Extent(vertical), new Extent(horizontal)) {}
	Insets(int top, int right, int bottom, int left)
		: Insets(new Extent(top), new Extent(right), new Extent(bottom), new Extent(left))
	{
	}
	std::string getClassName() const override { return "Insets"; }
	// The side getters lend their pointer; the Insets keeps the reference, so a caller that
	// outlives it must take its own.
	Extent* getTop() const { return top_.get(); }
	Extent* getBottom() const { return bottom_.get(); }
	Extent* getLeft() const { return left_.get(); }
	Extent* getRight() const { return right_.get(); }
	std::string cssVal() const;

private:
	Reference<Extent> top_, bottom_, left_, right_;
};

// One size, colour and style for all four sides. Size and colour may be null, and cssVal then
// leaves them out.
class Border : public OVKObject {
public:
	// The values index the word table behind getStyleValue and styleOfWord, and both stop at
	// DASHED. A new style needs a word at the same position and, if added at the end, new limits
	// there.
	enum Style { NONE = 0, SOLID, INSET, OUTSET, GROOVE, RIDGE, DOUBLE, DOTTED, DASHED };
	// The style is stored unchecked: getStyle returns an unknown number as it was given, while
	// getStyleValue turns it into "none".
	Border(Extent* size, Color* color, int style) : size_(size), color_(color), style_(style) {}
	Border(int sizePx, Color* color, int style) : Border(new Extent(sizePx), color, style) {}
	std::string getClassName() const override { return "Border"; }
	Extent* getSize() const { return size_.get(); }
	Color* getColor() const { return color_.get(); }
	int getStyle() const { return style_; }
	std::string getStyleValue() const;
	// The style a CSS border-style word names, or -1.
	static int styleOfWord(const std::string& word);
	std::string cssVal() const;

private:
	Reference<Extent> size_;
	Reference<Color> color_;
	int style_;
};

// A family name with the face to fall back to.
class FontFace : public OVKObject {
public:
	// The alternate can be set only here, so a chain is built from its last face forwards and
	// cannot loop back on itself.
	explicit FontFace(std::string name, FontFace* alternate = nullptr) : name_(std::move(name)), alternate_(alternate)
	{
	}
	std::string getClassName() const override { return "FontFace"; }
	const std::string& getName() const { return name_; }
	FontFace* getAlternate() const { return alternate_.get(); }

private:
	std::string name_;
	Reference<FontFace> alternate_;
};

// Face and size are stored as given and may be null, so callers must check them before use.
class Font : public OVKObject {
public:
	// Each style has its own bit, so they combine: BOLD | UNDERLINE is 5, for which isBold and
	// isUnderline hold and isItalic does not.
	enum StyleBits { PLAIN = 0, BOLD = 1, ITALIC = 2, UNDERLINE = 4, OVERLINE = 8, LINE_THROUGH = 16 };
	Font(FontFace* face, unsigned style, Extent* size) : face_(face), size_(size), style_(style) {}
	std::string getClassName() const override { return "Font"; }
	FontFace* getFace() const { return face_.get(); }
	Extent* getSize() const { return size_.get(); }
	unsigned getStyle() const { return style_; }
	// PLAIN has no bit to test, so plain means that no other bit is set.
	bool isPlain() const { return style_ == 0; }
	bool isBold() const { return style_ & BOLD; }
	bool isItalic() const { return style_ & ITALIC; }
	bool isUnderline() const { return style_ & UNDERLINE; }
	bool isOverline() const { return style_ & OVERLINE; }
	bool isLineThrough() const { return style_ & LINE_THROUGH; }

private:
	Reference<FontFace> face_;
	Reference<Extent> size_;
	unsigned style_;
};

class FillImage : public OVKObject {
public:
	// The two directions are separate bits, and REPEAT is both of them: 1 | 2 = 3.
	enum Repeat { NO_REPEAT = 0, REPEAT_HORIZONTAL = 1, REPEAT_VERTICAL = 2, REPEAT = 3 };
	// Repeats in both directions and leaves both offsets null.
	explicit FillImage(std::string image) : image_(std::move(image)), repeat_(REPEAT) {}
	FillImage(std::string image, Extent* horizontal, Extent* vertical, int repeat)
		: image_(std::move(image)), horizontal_(horizontal), vertical_(vertical), repeat_(repeat)
	{
	}
	std::string getClassName() const override { return "FillImage"; }
	const std::string& getImage() const { return image_; }
	Extent* getHorizontalOffset() const { return horizontal_.get(); }
	Extent* getVerticalOffset() const { return vertical_.get(); }
	int getRepeat() const { return repeat_; }

private:
	std::string image_;
	Reference<Extent> horizontal_, vertical_;
	int repeat_;
};

// Unlike the other value classes here it has setters, so a change is seen by every holder of the
// same object. A default-made one has no colour, no insets and no images.
class FillImageBorder : public OVKObject {
public:
	// Numbered row by row with the centre left out, so 3 is the left edge and 4 the right. The
	// names in getBorderImageName keep the same order.
	static constexpr int kParts = 8;  // tl, t, tr, l, r, bl, b, br
	FillImageBorder() = default;
	FillImageBorder(Color* color, Insets* borderInsets, Insets* contentInsets)
		: color_(color), borderInsets_(borderInsets), contentInsets_(contentInsets)
	{
	}
	std::string getClassName() const override { return "FillImageBorder"; }
	void setColor(Color* c) { color_ = c; }
	void setBorderInsets(Insets* i) { borderInsets_ = i; }
	void setContentInsets(Insets* i) { contentInsets_ = i; }
	// Null clears a part; a part outside 0 to 7 changes nothing.
	void setFillImage(int part, FillImage* image);
	Color* getColor() const { return color_.get(); }
	Insets* getBorderInsets() const { return borderInsets_.get(); }
	Insets* getContentInsets() const { return contentInsets_.get(); }
	// Null both for a part without an image and for a number outside 0 to 7.
	FillImage* getFillImage(int part) const;
	// Empty for a number outside 0 to 7; part 5, for example, is "bl".
	static std::string getBorderImageName(int part);

private:
	Reference<Color> color_;
	Reference<Insets> borderInsets_, contentInsets_;
	Reference<FillImage> images_[kParts];
};

class Alignment : public OVKObject {
public:
	// One enum serves both axes. DEFAULT is zero, so code can test an axis for being set by its
	// plain truth value, as the button peer does when it merges two alignments.
	enum Code { DEFAULT = 0, LEADING, TRAILING, LEFT, CENTER, RIGHT, TOP, BOTTOM };
	// Neither code is checked against its axis, so a vertical code can stand in the horizontal
	// place.
	Alignment(int horizontal, int vertical) : horizontal_(horizontal), vertical_(vertical) {}
	std::string getClassName() const override { return "Alignment"; }
	int getHor() const { return horizontal_; }
	int getVert() const { return vertical_; }

private:
	int horizontal_, vertical_;
};

class ContentType : public OVKObject {
public:
	ContentType(std::string mimeType, bool binary) : mimeType_(std::move(mimeType)), binary_(binary) {}
	std::string getClassName() const override { return "ContentType"; }
	const std::string& getMimeType() const { return mimeType_; }
	// Gives the bare MIME type, without the binary flag.
	std::string toString() const override { return mimeType_; }
	bool isBinary() const { return binary_; }

private:
	std::string mimeType_;
	bool binary_;
};

class LayoutDirection : public OVKObject {
public:
	explicit LayoutDirection(bool leftToRight) : leftToRight_(leftToRight) {}
	std::string getClassName() const override { return "LayoutDirection"; }
	bool isLeftToRight() const { return leftToRight_; }
	// The two keywords of the CSS direction property.
	std::string cssVal() const { return leftToRight_ ? "ltr" : "rtl"; }

private:
	bool leftToRight_;
};

// What an application's list item may offer (OVKObject::asStyledItem) to be
// shown in its own colours and font; null means the list's own.
class StyledItem {
public:
	virtual ~StyledItem() = default;
	virtual Color* getBackground() const = 0;
	virtual Font* getFont() const = 0;
	virtual Color* getForeground() const = 0;
};

// Shared instances, made once on first use (safe from several threads) and
// kept for the life of the process.
namespace color {
// Numbering starts at 1, so 0 names no colour and get returns black for it.
enum { BLACK = 1, BLUE = 2, GREEN = 3, WHITE = 4, RED = 5 };
// The pointer is lent by the shared table, which keeps its own reference.
Color* get(int index);
}  // namespace color
namespace font {
// 1 Sans-Serif, 2 Serif, 3 Monospace, 4 Helvetica ... 11 Courier New; any
// other number is Verdana. Each face carries its full chain of alternates.
FontFace* get(int index);
}  // namespace font
namespace contenttype {
// Any other number is plain text.
enum { GIF = 1, PNG = 2, JPEG = 3, FORM_DATA = 4, HTML = 5, JAVASCRIPT = 6, PLAIN_TEXT = 7, XML = 8 };
// An unknown kind and PLAIN_TEXT give two different objects with the same MIME type, so compare
// the types by text and not by pointer.
ContentType* get(int kind);
}  // namespace contenttype
namespace insets {
Insets* getDefault();
}  // namespace insets

}  // namespace ovk
