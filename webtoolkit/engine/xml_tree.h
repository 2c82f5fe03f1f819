// Writing XMLNode trees (the compact form sent to browsers and the indented
// debug form), building them, and the parser that reads client messages.
// The tree type itself is the object model's XMLNode.
#pragma once

#include "webtoolkit/core/xml_node.h"

#include <string>

typedef struct XML_ParserStruct* XML_Parser;

namespace ovk {

// The XHTML namespace every page and DOM directive carries.
extern const char* const kXhtmlNamespace;

// Appends a new element of that name to parent and returns it (null parent:
// the element is made but belongs to nobody).
Reference<XMLNode> appendChild(XMLNode* parent, const std::string& name);
// An element of that name holding text as its value.
Reference<XMLNode> appendTextChild(XMLNode* parent, const std::string& name, const std::string& text);
void setContentNamespace(XMLNode* node);

// Each level starts with indent + step; values come before children; an
// element with neither is written "<name ... />". With escape, values and
// attribute values go through htmlSafe.
std::string dumpXml(const XMLNode& node, const std::string& indent, const std::string& step,
	const std::string& newline, bool escape);
// The compact form: no indentation, no line breaks.
inline std::string renderXml(const XMLNode& node, bool escape) { return dumpXml(node, "", "", "", escape); }
// Two blanks per level, one element per line, escaped.
inline std::string dumpXml(const XMLNode& node) { return dumpXml(node, "", "  ", "\n", true); }
// Writes dumpXml(node) and a line feed; a path that cannot be opened is skipped.
void dumpXmlToFile(const XMLNode& node, const std::string& path);

// "&", "<", ">", '"' and "'" as entities.
std::string htmlSafe(const std::string& text);

// Drops what comes before the first "<" and the layout whitespace that starts
// the text between two tags; text after other characters and inside tags stays.
void prepareXml(std::string& text);

// Reads one document. The text between tags goes to the element whose end
// tag comes next. Elements nested deeper than kMaxNesting stop the parse:
// such a document is refused rather than built.
class XMLParser : public OVKObject {
public:
	static constexpr int kMaxNesting = 256;
	XMLParser();
	~XMLParser() override;
	std::string getClassName() const override { return "XMLParser"; }
	// The whole text as one final piece; true when it is a complete, well-formed
	// document within the nesting cap.
	bool parse(const char* data, int length);
	bool isOk() const { return ok_; }
	// The document element (what was read before an error), or null.
	XMLNode* get() const;

private:
	static void onStart(void* data, const char* name, const char** attributes);
	static void onEnd(void* data, const char* name);
	static void onText(void* data, const char* text, int length);

	std::vector<Reference<XMLNode>> stack_; // open elements; the synthetic root at the bottom
	std::string pendingText_;
	bool hasText_ = false;
	bool tooDeep_ = false;
	XML_Parser parser_ = nullptr;
	Reference<XMLNode> root_;
	bool ok_ = false;
};

} // namespace ovk
