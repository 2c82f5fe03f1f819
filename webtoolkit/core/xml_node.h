// A small XML element tree, as the style-sheet and layout-data readers walk
// it, and the expat-based reader that builds one from text.
#pragma once

#include "webtoolkit/core/object.h"

#include <map>
#include <vector>

namespace ovk {

class XMLNode : public OVKObject {
public:
	explicit XMLNode(std::string name) : name_(std::move(name)) {}
	std::string getClassName() const override { return "XMLNode"; }

	const std::string& getName() const { return name_; }
	const std::string& getValue() const { return value_; }
	void appendValue(const std::string& text) { value_ += text; }
	void setValue(const std::string& text) { value_ = text; }
	// "" for a missing attribute.
	std::string getAttr(const std::string& name) const;
	void setAttr(const std::string& name, const std::string& value) { attributes_[name] = value; }
	// In ascending order of the names.
	const std::map<std::string, std::string>& getAttributes() const { return attributes_; }
	void addChild(XMLNode* child) { children_.push_back(child); }
	const std::vector<Reference<XMLNode>>& getChildren() const { return children_; }
	// The first child element of that name, or null.
	XMLNode* getChildElementByTagName(const std::string& name) const;
	// All child elements of that name, in document order.
	std::vector<Reference<XMLNode>> getChildElementsByTagName(const std::string& name) const;

private:
	std::string name_;
	std::string value_;
	std::map<std::string, std::string> attributes_;
	std::vector<Reference<XMLNode>> children_;
};

// Nesting deeper than this ends the parse: such a document is no style sheet.
constexpr int kMaxXmlDepth = 128;

// Where the tree reader puts the text between tags.
enum class XmlTextPlacement {
	Enclosing,   // to the element it stands in, the pieces around its children joined
	NextEndTag,  // to the element whose end tag comes next, as client messages are read
};

struct XmlReadRules {
	const char* encoding = nullptr;  // null: the one the document declares
	int maxDepth = kMaxXmlDepth;     // a deeper element ends the parse
	XmlTextPlacement text = XmlTextPlacement::Enclosing;
};

struct XmlTree {
	Reference<XMLNode> root;  // the document element, or what was read of it before an error; null without one
	bool wellFormed = false;  // one well-formed document within the depth
};

// The one expat tree builder: reads the whole text as one final piece.
XmlTree readXmlTree(const char* data, size_t length, const XmlReadRules& rules);

// The root element of the text, or null for a text without one. A document
// with an error yields the elements read before it: a style sheet cut short
// still gives the styles it holds.
Reference<XMLNode> parseXml(const std::string& text);

}  // namespace ovk
