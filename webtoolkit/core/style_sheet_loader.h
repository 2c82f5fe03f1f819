// Reads style sheets from XML: "style" elements with a type, an optional
// name and base name, and "property" elements read by the property readers.
#pragma once

#include "webtoolkit/core/style.h"
#include "webtoolkit/core/xml_node.h"

namespace ovk {

struct StyleSheetLoader {
	// Null when the file cannot be read or holds no element.
	static StyleSheet* load(const std::string& path);
	static void loadFile(const std::string& path, std::string& text);
	static void parseContent(const std::string& text, Reference<XMLNode>& root);
	static StyleSheet* parseString(const std::string& text);
	static StyleSheet* parse(Reference<XMLNode> root);
};

struct PropertyLoader {
	// A new parentless DerivedStyle of the "property" children of a
	// "properties" element.
	static DerivedStyle* createStyle(XMLNode* properties, const std::string& componentType);
	static OVKObject* getValue(int index, const std::string& componentType, XMLNode* property);
};

} // namespace ovk
