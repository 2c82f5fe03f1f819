/*
 * Writes trees through dumpXml with empty layout strings, and grows them by adding named or
 * nameless children.
 */
#include "webtoolkit/engine/xml_text.h"

#include "platform/bedrock/markup_escape.h"
#include "webtoolkit/engine/xml_tree.h"

namespace ovk {

std::string escapeXml(const std::string& text) { return zt::escapeMarkup(text); }

std::string renderXml(const XMLNode& node, bool escape) { return dumpXml(node, "", "", "", escape); }

XMLNode* appendElement(XMLNode* parent, const std::string& name)
{
	XMLNode* child = new XMLNode(name);
	parent->addChild(child);
	return child;
}

// dumpXml writes no tags for an empty name, so the text stays bare.
void appendText(XMLNode* parent, const std::string& text) { appendElement(parent, "")->appendValue(text); }

}  // namespace ovk
