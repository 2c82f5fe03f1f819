#include "webtoolkit/engine/xml_tree.h"

#include "webtoolkit/engine/xml_text.h"

#include <expat.h>

#include <fstream>

namespace ovk {

namespace {

void dumpInto(std::string& out, const XMLNode& node, std::string& indent, const std::string& step,
	const std::string& newline, bool escape)
{
	auto text = [escape](const std::string& v) { return escape ? escapeXml(v) : v; };
	const std::string& name = node.getName();
	out += indent;
	if (!name.empty()) {
		out += '<';
		out += name;
		for (const auto& [attr, value] : node.getAttributes()) {
			out += ' ';
			out += attr;
			out += "=\"";
			out += text(value);
			out += '"';
		}
	}
	if (node.getChildren().empty() && node.getValue().empty()) {
		if (!name.empty()) {
			out += " />";
			out += newline;
		}
		return;
	}
	if (!name.empty()) {
		out += '>';
		out += newline;
	}
	// The indent grows by one step for what is inside and shrinks back after,
	// so that the compact form (every layout string empty) allocates nothing.
	indent += step;
	if (!node.getValue().empty()) {
		out += indent;
		out += text(node.getValue());
		out += newline;
	}
	for (const Reference<XMLNode>& child : node.getChildren())
		dumpInto(out, *child, indent, step, newline, escape);
	indent.resize(indent.size() - step.size());
	if (!name.empty()) {
		out += indent;
		out += "</";
		out += name;
		out += '>';
		out += newline;
	}
}

}  // namespace

std::string dumpXml(const XMLNode& node, const std::string& indent, const std::string& step, const std::string& newline,
	bool escape)
{
	std::string out;
	std::string levelIndent = indent;
	dumpInto(out, node, levelIndent, step, newline, escape);
	return out;
}

void dumpXmlToFile(const XMLNode& node, const std::string& path)
{
	std::ofstream file(path);
	if (file)
		file << dumpXml(node) << '\n';
}

void prepareXml(std::string& text)
{
	std::string out;
	out.reserve(text.size());
	size_t i = text.find('<');
	if (i == std::string::npos) {
		text.clear();
		return;
	}
	while (i < text.size()) {
		size_t close = text.find('>', i);
		if (close == std::string::npos) {
			out.append(text, i, std::string::npos);
			break;
		}
		out.append(text, i, close + 1 - i);
		i = close + 1;
		while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
			++i;
		size_t open = text.find('<', i);
		size_t end = open == std::string::npos ? text.size() : open;
		out.append(text, i, end - i);
		i = end;
	}
	text.swap(out);
}

XMLParser::XMLParser() : root_(new XMLNode("pingu"))
{
	parser_ = XML_ParserCreate("UTF-8");
	if (parser_) {
		XML_SetUserData(parser_, this);
		XML_SetElementHandler(parser_, onStart, onEnd);
		XML_SetCharacterDataHandler(parser_, onText);
	}
	stack_.push_back(root_);
}

XMLParser::~XMLParser()
{
	if (parser_)
		XML_ParserFree(parser_);
}

bool XMLParser::parse(const char* data, int length)
{
	ok_ = parser_ && data && length >= 0 && XML_Parse(parser_, data, length, XML_TRUE) == XML_STATUS_OK && !tooDeep_;
	return ok_;
}

XMLNode* XMLParser::get() const { return root_->getChildren().empty() ? nullptr : root_->getChildren().front().get(); }

void XMLParser::onStart(void* data, const char* name, const char** attributes)
{
	auto* self = static_cast<XMLParser*>(data);
	// The synthetic root is not counted: the document element is level 1.
	if (self->stack_.size() > static_cast<size_t>(kMaxNesting)) {
		self->tooDeep_ = true;
		XML_StopParser(self->parser_, XML_FALSE);
		return;
	}
	Reference<XMLNode> child = new XMLNode(name);
	self->stack_.back()->addChild(child.get());
	for (const char** a = attributes; a[0]; a += 2)
		child->setAttr(a[0], a[1]);
	self->stack_.push_back(child);
}

void XMLParser::onEnd(void* data, const char*)
{
	auto* self = static_cast<XMLParser*>(data);
	if (self->stack_.size() <= 1)
		return;
	if (self->hasText_) {
		// Each element ends once, so its value is still empty here.
		self->stack_.back()->appendValue(self->pendingText_);
		self->pendingText_.clear();
		self->hasText_ = false;
	}
	self->stack_.pop_back();
}

void XMLParser::onText(void* data, const char* text, int length)
{
	auto* self = static_cast<XMLParser*>(data);
	self->pendingText_.append(text, static_cast<size_t>(length));
	self->hasText_ = true;
}

}  // namespace ovk
