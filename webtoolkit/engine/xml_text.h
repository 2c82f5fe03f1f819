// The compact text of an element tree as it goes to the browser: attributes
// in name order, the value before the children, empty elements as " />", and
// a nameless node writing only its children.
#pragma once

#include "webtoolkit/core/xml_node.h"

#include <string>

namespace ovk {

// Text with "&", "<", ">", '"' and "'" written as entities, and characters
// XML cannot carry replaced by U+FFFD.
std::string escapeXml(const std::string& text);
std::string renderXml(const XMLNode& node, bool escape = true);
// Appends a new child element of that name and returns it.
XMLNode* appendElement(XMLNode* parent, const std::string& name);
// Appends a nameless node holding text.
void appendText(XMLNode* parent, const std::string& text);

constexpr const char* kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

}  // namespace ovk
