/*
 * Writes colours, insets and borders as CSS text, looks up border style words and border image
 * parts, and hands out shared instances. Each shared getter keeps its objects in a function-local
 * static: the first call builds them, later calls return the same pointers, and the static keeps
 * ownership. A number outside a getter's range selects a default entry, so callers get an object
 * and not null.
 */
#include "webtoolkit/core/values.h"

#include "platform/bedrock/hex.h"

#include <array>

namespace ovk {

// Two hex digits per channel in the order red, green, blue: 0x0000ff gives "#" and then the bytes
// 00, 00 and ff.
std::string Color::cssVal() const
{
	std::string text = "#";
	for (int part : {getRed(), getGreen(), getBlue()})
		zt::appendHexByte(text, static_cast<uint8_t>(part));
	return text;
}

namespace {

std::string sideText(const Extent* side) { return side ? side->cssVal() : "0px"; }

}  // namespace

std::string Insets::cssVal() const
{
	const Extent* top = top_.get();
	// The forms are tried from shortest to longest, so four equal sides give a single length.
	if (top && top->equals(right_.get()) && top->equals(bottom_.get()) && top->equals(left_.get()))
		return top->cssVal();
	if (!top && !right_ && !bottom_ && !left_)
		return "0px";
	// Two lengths mean vertical, then horizontal: 2px above and below with 5px at both sides gives
	// "2px 5px".
	if (top && top->equals(bottom_.get()) && left_ && left_->equals(right_.get()))
		return top->cssVal() + " " + left_->cssVal();
	// CSS reads four lengths clockwise from the top, and a null side has to be written out to keep
	// the others in place.
	return sideText(top) + " " + sideText(right_.get()) + " " + sideText(bottom_.get()) + " " + sideText(left_.get());
}

namespace {

// By Border::Style.
constexpr const char* kBorderStyleWords[] = {"none", "solid", "inset", "outset", "groove", "ridge", "double", "dotted",
	"dashed"};

}  // namespace

std::string Border::getStyleValue() const
{
	// The style number indexes the word table directly, so it is checked first; a number outside
	// the enum reads as "none".
	return style_ >= NONE && style_ <= DASHED ? kBorderStyleWords[style_] : "none";
}

// The match is exact and case-sensitive: "groove" gives 4, "Groove" gives -1.
int Border::styleOfWord(const std::string& word)
{
	for (int style = NONE; style <= DASHED; ++style)
		if (word == kBorderStyleWords[style])
			return style;
	return -1;
}

std::string Border::cssVal() const
{
	std::string text;
	// A null size or colour is left out with its space, so a solid border without both is just
	// "solid".
	if (size_)
		text = size_->cssVal() + " ";
	text += getStyleValue();
	if (color_)
		text += " " + color_->cssVal();
	return text;
}

void FillImageBorder::setFillImage(int part, FillImage* image)
{
	// Holding a reference first releases a newly made image that a part outside the range would
	// otherwise leave without an owner.
	Reference<FillImage> held = image;
	if (part >= 0 && part < kParts)
		images_[part] = image;
}

FillImage* FillImageBorder::getFillImage(int part) const
{
	return part >= 0 && part < kParts ? images_[part].get() : nullptr;
}

std::string FillImageBorder::getBorderImageName(int part)
{
	static const char* const kNames[kParts] = {"tl", "t", "tr", "l", "r", "bl", "b", "br"};
	return part >= 0 && part < kParts ? kNames[part] : "";
}

namespace color {

Color* get(int index)
{
	static const std::array<Reference<Color>, 5> kColors = {new Color(0x000000u), new Color(0x0000ffu),
		new Color(0x00ff00u), new Color(0xffffffu), new Color(0xff0000u)};
	// BLUE to RED are 2 to 5 and map to entries 1 to 4; BLACK and unknown numbers share entry 0.
	return index >= BLUE && index <= RED ? kColors[index - 1].get() : kColors[0].get();
}

}  // namespace color

namespace font {

namespace {

struct FaceEntry {
	const char* name;
	int alternate;  // face number, 0 for none
};
// Numbered 1 to 11; every alternate has a lower number, so one pass in
// order links every chain in full.
constexpr FaceEntry kFaces[] = {
	{"Sans-Serif", 0},
	{"Serif", 0},
	{"Monospace", 0},
	{"Helvetica", 1},
	{"Arial", 4},
	{"Verdana", 5},
	{"Times", 2},
	{"Times Roman", 7},
	{"Times New Roman", 8},
	{"Courier", 3},
	{"Courier New", 10},
};
constexpr int kFaceCount = sizeof kFaces / sizeof kFaces[0];

std::array<Reference<FontFace>, kFaceCount> makeFaces()
{
	std::array<Reference<FontFace>, kFaceCount> faces;
	// Alternates are face numbers, one above their array index. Times New Roman names 8, so it
	// links to faces[7], Times Roman, which is already made.
	for (int i = 0; i < kFaceCount; ++i)
		faces[i] = new FontFace(kFaces[i].name, kFaces[i].alternate ? faces[kFaces[i].alternate - 1].get() : nullptr);
	return faces;
}

}  // namespace

FontFace* get(int index)
{
	static const std::array<Reference<FontFace>, kFaceCount> kShared = makeFaces();
	constexpr int kVerdana = 6;
	return kShared[(index >= 1 && index <= kFaceCount ? index : kVerdana) - 1].get();
}

}  // namespace font

namespace contenttype {

ContentType* get(int kind)
{
	// The order must follow the enum in the header, with entry 0 added in front for unknown kinds.
	static const std::array<Reference<ContentType>, 9> kTypes = {new ContentType("text/plain", false),
		new ContentType("image/gif", true), new ContentType("image/png", true), new ContentType("image/jpeg", true),
		new ContentType("multipart/form-data", false), new ContentType("text/html", false),
		new ContentType("text/javascript", false), new ContentType("text/plain", false),
		new ContentType("text/xml", false)};
	return kTypes[kind >= 1 && kind <= 8 ? kind : 0].get();
}

}  // namespace contenttype

namespace insets {

Insets* getDefault()
{
	// All four sides hold the same zero Extent.
	static const Reference<Insets> kDefault = new Insets(new Extent(0));
	return kDefault.get();
}

}  // namespace insets

}  // namespace ovk
