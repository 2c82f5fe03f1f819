/*
 * Turns the XML form of a property into a value object. A caller picks the reader by property
 * index through getPropertyPeerValueFunc and then hands it the property's node; simple readers
 * parse the "value" attribute, the others look for a child element. Compound readers build on the
 * simple ones: a border uses colours, extents, insets and fill images, and a font uses extents.
 * Text or elements that cannot be read tend to end as null or a default number instead of an
 * error. The reader table is the one piece of shared state, built on first use and then only read.
 */
#include "webtoolkit/core/property_readers.h"

#include "platform/bedrock/hex.h"
#include "webtoolkit/core/layout_data.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/text_convert.h"
#include "webtoolkit/core/text_utils.h"

#include <array>
#include <initializer_list>

namespace ovk {

namespace {

struct Word {
	const char* word;
	int value;
};

// Compares whole words with their case, so "Left" does not match "left". The caller chooses
// otherwise, either as a mark for an unknown word or as the default to use.
int lookupWord(std::initializer_list<Word> table, const std::string& word, int otherwise)
{
	for (const Word& w : table)
		if (word == w.word)
			return w.value;
	return otherwise;
}

std::string valueOf(XMLNode* property) { return property ? property->getAttr("value") : std::string(); }

// Pairs a reader with the property indices it serves. The list does not own its numbers: they last
// as long as the rows array, so a row must not be kept past the lambda.
struct ReaderRow {
	PeerValueFunc reader;
	std::initializer_list<int> indices;
};

}  // namespace

// Chooses by index alone; the string argument has no effect. Null means that no reader is
// registered for the property.
PeerValueFunc getPropertyPeerValueFunc(int index, const std::string&)
{
	static const std::array<PeerValueFunc, kPropertyCount> kReaders = [] {
		// The braces start every slot as null, so an index that no row lists, such as 0, has no
		// reader.
		std::array<PeerValueFunc, kPropertyCount> readers{};
		const ReaderRow rows[] = {
			{AlignmentPeer::getValue, {10, 191, 214, 215}},
			{BooleanPeer::getValue, {4, 38, 54, 75, 78, 79, 98, 100, 122, 149, 157, 169, 175, 185, 186, 187, 188, 189}},
			{BorderPeer::getValue, {3, 15, 27, 92, 200, 206}},
			{ColorPeer::getValue,
				{1, 6, 12, 14, 25, 28, 47, 74, 76, 90, 93, 119, 124, 151, 154, 156, 160, 172, 177, 179, 198, 202, 204,
					208, 217, 220}},
			{ExtentPeer::getValue,
				{30, 32, 33, 34, 37, 63, 64, 67, 84, 85, 164, 180, 182, 184, 203, 211, 212, 227, 229}},
			{FillImagePeer::getValue, {2, 13, 26, 48, 91, 120, 152, 155, 173, 181, 183, 199, 205, 218}},
			{FontPeer::getValue, {5, 50, 60, 123, 159, 176, 201, 207, 219}},
			{InsetsPeer::getValue, {7, 31, 44, 73, 209, 222}},
			{IntegerPeer::getValue, {16, 43, 83, 95, 116, 210}},
			{LayoutDataPeer::getValue, {77}},
			{StringPeer::getValue, {55, 57, 65, 125, 158, 161, 163, 192, 213, 216, 223, 225}},
		};
		// The numbers are positions in the property name table, where 10 is "alignment" and 77 is
		// "layoutData", so both tables have to change together. A later row would overwrite an
		// earlier one, so an index belongs in one row.
		for (const ReaderRow& row : rows)
			for (int i : row.indices)
				readers[static_cast<size_t>(i)] = row.reader;
		return readers;
	}();
	// The cast turns a negative index into a large unsigned number, so one comparison rejects both
	// ends; the -1 of an unknown name gives null.
	return static_cast<unsigned>(index) < kReaders.size() ? kReaders[static_cast<size_t>(index)] : nullptr;
}

OVKObject* StringPeer::getValue(XMLNode* property) { return new OVKString(valueOf(property)); }

OVKObject* IntegerPeer::getValue(XMLNode* property)
{
	std::string text = valueOf(property);
	// Empty text gives null here, while StringPeer wraps it as an empty string.
	return text.empty() ? nullptr : new OVKInteger(static_cast<int>(str2u(text)));
}

OVKObject* BooleanPeer::getValue(XMLNode* property) { return new OVKBoolean(str2bool(valueOf(property))); }

OVKObject* ColorPeer::getValue(XMLNode* property) { return toColor(valueOf(property)); }

// Reads the form "#rrggbb": "#ff8000" gives 255, 128 and 0. Another length, a missing # or bad hex
// digits give null.
Color* ColorPeer::toColor(const std::string& text)
{
	if (text.size() != 7 || text[0] != '#')
		return nullptr;
	std::string rgb;
	if (!zt::readHex(std::string_view(text).substr(1), rgb))
		return nullptr;
	// char may be signed; the casts keep a byte such as 0x80 at 128 instead of -128.
	return new Color(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
}

OVKObject* ExtentPeer::getValue(XMLNode* property) { return toExtent(valueOf(property)); }

// Position of the first character that is not part of the number, with a minus sign allowed only
// at the start: 2 for "-5px", 0 for "px", and -1 when there is no suffix, as in "12".
int ExtentPeer::getSuffixIndex(const std::string& text)
{
	for (size_t i = 0; i < text.size(); ++i)
		if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-'))
			return static_cast<int>(i);
	return -1;
}

int ExtentPeer::getUnitConstant(const std::string& suffix) { return extent::unitOfSuffix(suffix); }

Extent* ExtentPeer::toExtent(const std::string& text)
{
	int at = getSuffixIndex(text);
	// Rejects a missing suffix (-1) and a missing number (0) together, so even "0" needs a unit.
	if (at <= 0)
		return nullptr;
	int units = getUnitConstant(text.substr(static_cast<size_t>(at)));
	// A suffix outside the table gives no value rather than an extent of no unit.
	if (units < 0)
		return nullptr;
	// For "-5px" the split at 2 gives -5 and the unit of "px".
	return new Extent(str2i(text.substr(0, static_cast<size_t>(at))), units);
}

OVKObject* InsetsPeer::getValue(XMLNode* property) { return toInsets(valueOf(property)); }

// Reads one, two or four extents separated by spaces; three, or more than four, give null. A piece
// that does not parse still counts, as a null side.
Insets* InsetsPeer::toInsets(const std::string& text)
{
	std::vector<std::string> pieces;
	explode(" ", text, pieces);
	// Raw pointers without an owner so far. The loop at the end gives each a brief reference,
	// which frees it unless the Insets holds it too.
	std::vector<Extent*> sides;
	for (const std::string& piece : pieces)
		sides.push_back(ExtentPeer::toExtent(piece));
	Insets* insets = nullptr;
	if (sides.size() == 1)
		insets = new Insets(sides[0]);
	else if (sides.size() == 2)
		insets = new Insets(sides[0], sides[1]);
	else if (sides.size() == 4)
		insets = new Insets(sides[0], sides[1], sides[2], sides[3]);
	// Sides that no Insets took are freed here.
	for (Extent* side : sides)
		Reference<Extent> drop = side;
	return insets;
}

// Gives -1 for an unknown word. The 4 for "center" is shared with the vertical table.
int AlignmentPeer::getHorizontalConstant(const std::string& word)
{
	return lookupWord({{"leading", 1}, {"trailing", 2}, {"left", 3}, {"center", 4}, {"right", 5}}, word, -1);
}

int AlignmentPeer::getVerticalConstant(const std::string& word)
{
	return lookupWord({{"top", 6}, {"center", 4}, {"bottom", 7}}, word, -1);
}

OVKObject* AlignmentPeer::getValue(XMLNode* property)
{
	XMLNode* alignment = property ? property->getChildElementByTagName("alignment") : nullptr;
	if (!alignment)
		return nullptr;
	int horizontal = getHorizontalConstant(alignment->getAttr("horizontal"));
	int vertical = getVerticalConstant(alignment->getAttr("vertical"));
	// Unknown or absent words become 0: "right" with no vertical word gives 5 and 0.
	return new Alignment(horizontal < 0 ? 0 : horizontal, vertical < 0 ? 0 : vertical);
}

int BorderPeer::getStyleConstant(const std::string& word) { return Border::styleOfWord(word); }

OVKObject* BorderPeer::getValue(XMLNode* property)
{
	if (!property)
		return nullptr;
	XMLNode* border = property->getChildElementByTagName("border");
	// A property of the border kind may also be written as a fill-image border.
	if (!border)
		return FillImageBorderPeer::getValue(property);
	std::string color = border->getAttr("color"), size = border->getAttr("size"), style = border->getAttr("style");
	// Each attribute is optional; an empty one becomes null, or 0 for the style.
	return new Border(size.empty() ? nullptr : ExtentPeer::toExtent(size),
		color.empty() ? nullptr : ColorPeer::toColor(color), style.empty() ? 0 : getStyleConstant(style));
}

int FillImagePeer::getRepeatConstant(const std::string& word)
{
	// A missing or unknown word gives 3, which no listed word has.
	return lookupWord({{"horizontal", 1}, {"vertical", 2}, {"none", 0}}, word, 3);
}

OVKObject* FillImagePeer::getValue(XMLNode* property)
{
	XMLNode* fill = property ? property->getChildElementByTagName("fill-image") : nullptr;
	XMLNode* image = fill ? fill->getChildElementByTagName("image") : nullptr;
	XMLNode* reference = image ? image->getChildElementByTagName("resource-image-reference") : nullptr;
	std::string resource = reference ? reference->getAttr("resource") : std::string();
	// A missing element anywhere in the chain leaves resource empty, so this one test covers them
	// all and fill is not null below it.
	if (resource.empty())
		return nullptr;
	return new FillImage(resource, ExtentPeer::toExtent(fill->getAttr("horizontal")),
		ExtentPeer::toExtent(fill->getAttr("vertical")), getRepeatConstant(fill->getAttr("repeat")));
}

OVKObject* FillImageBorderPeer::getValue(XMLNode* property)
{
	XMLNode* element = property ? property->getChildElementByTagName("fill-image-border") : nullptr;
	if (!element)
		return nullptr;
	// From here on a border is returned even if it has no usable parts.
	auto* border = new FillImageBorder();
	if (std::string color = element->getAttr("color"); !color.empty())
		border->setColor(ColorPeer::toColor(color));
	if (std::string insets = element->getAttr("border-insets"); !insets.empty())
		border->setBorderInsets(InsetsPeer::toInsets(insets));
	if (std::string insets = element->getAttr("content-insets"); !insets.empty())
		border->setContentInsets(InsetsPeer::toInsets(insets));
	for (const Reference<XMLNode>& part : element->getChildElementsByTagName("border-part")) {
		// Held by a reference so that an image whose position is unknown is freed.
		Reference<OVKObject> image = FillImagePeer::getValue(part.get());
		if (!image)
			continue;
		int position = lookupWord({{"top-left", 0}, {"top", 1}, {"top-right", 2}, {"left", 3}, {"right", 4},
									  {"bottom-left", 5}, {"bottom", 6}, {"bottom-right", 7}},
			part->getAttr("position"), -1);
		// Positions run from 0 at the top left to 7 at the bottom right. The cast holds because
		// FillImagePeer::getValue returns either a FillImage or null.
		if (position >= 0)
			border->setFillImage(position, static_cast<FillImage*>(image.get()));
	}
	return border;
}

// Adds one bit for each attribute that is exactly "true", so bold and underline give Font::BOLD |
// Font::UNDERLINE. A null element gives 0.
unsigned FontPeer::getStyleConstant(XMLNode* font)
{
	struct Bit {
		const char* attribute;
		unsigned bit;
	};
	static constexpr Bit kBits[] = {{"bold", Font::BOLD}, {"italic", Font::ITALIC}, {"underline", Font::UNDERLINE},
		{"overline", Font::OVERLINE}, {"line-through", Font::LINE_THROUGH}};
	unsigned style = 0;
	for (const Bit& b : kBits)
		if (font && font->getAttr(b.attribute) == "true")
			style |= b.bit;
	return style;
}

FontFace* FontPeer::getSimpleFontFace(const std::string& name)
{
	// The listed numbers start at 4, which leaves 0 free to mean that the name is not in the table
	// and needs a new face.
	int number = lookupWord({{"Helvetica", 4}, {"Arial", 5}, {"Verdana", 6}, {"Times", 7}, {"Times Roman", 8},
								{"Times New Roman", 9}, {"Courier", 10}, {"Courier New", 11}},
		name, 0);
	return number ? font::get(number) : new FontFace(name);
}

OVKObject* FontPeer::getValue(XMLNode* property)
{
	XMLNode* element = property ? property->getChildElementByTagName("font") : nullptr;
	if (!element)
		return nullptr;
	Reference<FontFace> face;
	std::vector<Reference<XMLNode>> typefaces = element->getChildElementsByTagName("typeface");
	// A single typeface goes through the name table, while several form a chain: for Verdana then
	// Arial, Arial is built first without a fallback, then Verdana falling back to it. The
	// attribute is read only when there are no typeface children.
	if (typefaces.size() == 1) {
		face = getSimpleFontFace(typefaces[0]->getAttr("name"));
	} else if (typefaces.size() > 1) {
		// Built from the last back to the first, each falling back to the next.
		for (auto it = typefaces.rbegin(); it != typefaces.rend(); ++it)
			face = new FontFace((*it)->getAttr("name"), face.get());
	} else if (std::string name = element->getAttr("typeface"); !name.empty()) {
		face = getSimpleFontFace(name);
	}
	// A font is made even without a typeface, with a null face; a missing or unreadable size
	// passes a null extent.
	return new Font(face.get(), getStyleConstant(element), ExtentPeer::toExtent(element->getAttr("size")));
}

}  // namespace ovk
