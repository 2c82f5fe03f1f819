// The indented form of XMLNode trees (for debug output), layout
// whitespace removal, and the parser that reads client messages. The tree type
// is the object model's XMLNode; its compact form is in xml_text.h.
#pragma once

#include "webtoolkit/core/xml_node.h"

#include <string>

namespace ovk {

// Each level starts with indent + step; values come before children; an
// element with neither is written "<name ... />". With escape, values and
// attribute values are written with entities.
std::string dumpXml(const XMLNode& node, const std::string& indent, const std::string& step, const std::string& newline,
	bool escape);
// Two blanks per level, one element per line, escaped.
inline std::string dumpXml(const XMLNode& node) { return dumpXml(node, "", "  ", "\n", true); }

// Drops what comes before the first "<" and the layout whitespace that starts
// the text between two tags; text after other characters and inside tags stays.
void prepareXml(std::string& text);

// Reads one document. The text between tags goes to the element whose end
// tag comes next. Elements nested deeper than kMaxNesting stop the parse:
// such a document is refused rather than built.
class XMLParser : public OVKObject {
public:
	static constexpr int kMaxNesting = 256;
	std::string getClassName() const override { return "XMLParser"; }
	// The whole text as one final piece; true when it is a complete, well-formed
	// document within the nesting cap.
	bool parse(const char* data, int length);
	bool isOk() const { return ok_; }
	// The document element (what was read before an error), or null.
	XMLNode* get() const { return root_.get(); }

private:
	Reference<XMLNode> root_;
	bool ok_ = false;
};

}  // namespace ovk
