#include "webtoolkit/engine/xml_text.h"

namespace ovk {

std::string escapeXml(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text) {
		switch (c) {
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		case '\'': out += "&#39;"; break;
		default: out += c;
		}
	}
	return out;
}

namespace {

void write(std::string& out, const XMLNode& node, bool escape)
{
	auto text = [escape](const std::string& s) { return escape ? escapeXml(s) : s; };
	const std::string& name = node.getName();
	if (!name.empty()) {
		out += '<';
		out += name;
		for (const auto& [key, value] : node.getAttributes()) {
			out += ' ';
			out += key;
			out += "=\"";
			out += text(value);
			out += '"';
		}
	}
	if (node.getChildren().empty() && node.getValue().empty()) {
		if (!name.empty())
			out += " />";
		return;
	}
	if (!name.empty())
		out += '>';
	out += text(node.getValue());
	for (const Reference<XMLNode>& child : node.getChildren())
		write(out, *child, escape);
	if (!name.empty()) {
		out += "</";
		out += name;
		out += '>';
	}
}

} // namespace

std::string renderXml(const XMLNode& node, bool escape)
{
	std::string out;
	write(out, node, escape);
	return out;
}

XMLNode* appendElement(XMLNode* parent, const std::string& name)
{
	XMLNode* child = new XMLNode(name);
	parent->addChild(child);
	return child;
}

void appendText(XMLNode* parent, const std::string& text)
{
	appendElement(parent, "")->appendValue(text);
}

} // namespace ovk
