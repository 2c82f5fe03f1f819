// The readers that turn a "property" element of a style sheet or a layout
// description into the property's value, the table that picks the reader by
// property index, and the text parsers behind them.
#pragma once

#include "webtoolkit/core/values.h"
#include "webtoolkit/core/xml_node.h"

namespace ovk {

// A new value (count 0) from a "property" element, or null.
using PeerValueFunc = OVKObject* (*)(XMLNode*);

// The reader of a property index, or null; the component type is not consulted.
PeerValueFunc getPropertyPeerValueFunc(int index, const std::string& componentType);

struct StringPeer {
	static OVKObject* getValue(XMLNode* property);
};
struct IntegerPeer {
	static OVKObject* getValue(XMLNode* property);
};
struct BooleanPeer {
	static OVKObject* getValue(XMLNode* property);
};
struct ColorPeer {
	static OVKObject* getValue(XMLNode* property);
	// "#rrggbb" only.
	static Color* toColor(const std::string& text);
};
struct ExtentPeer {
	static OVKObject* getValue(XMLNode* property);
	// A number (a "-" only in front) and one of the nine unit suffixes.
	static Extent* toExtent(const std::string& text);
	static int getUnitConstant(const std::string& suffix);
	static int getSuffixIndex(const std::string& text);
};
struct InsetsPeer {
	static OVKObject* getValue(XMLNode* property);
	// One, two or four extents separated by blanks.
	static Insets* toInsets(const std::string& text);
};
struct AlignmentPeer {
	static OVKObject* getValue(XMLNode* property);
	static int getHorizontalConstant(const std::string& word);
	static int getVerticalConstant(const std::string& word);
};
struct BorderPeer {
	static OVKObject* getValue(XMLNode* property);
	static int getStyleConstant(const std::string& word);
};
struct FillImagePeer {
	static OVKObject* getValue(XMLNode* property);
	static int getRepeatConstant(const std::string& word);
};
struct FillImageBorderPeer {
	static OVKObject* getValue(XMLNode* property);
};
struct FontPeer {
	static OVKObject* getValue(XMLNode* property);
	static unsigned getStyleConstant(XMLNode* font);
	// The shared built-in face of a family name, or a new face of that name.
	static FontFace* getSimpleFontFace(const std::string& name);
};

} // namespace ovk
