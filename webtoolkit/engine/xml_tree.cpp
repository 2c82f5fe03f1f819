/*
 * Turns XMLNode trees into text by recursion, and text back into trees. dumpXml owns the output
 * and one indent string, which dumpInto shares down the recursion and must leave as it found it.
 * prepareXml rewrites raw text in place, while parse hands its bytes to readXmlTree; neither calls
 * the other.
 */
#include "webtoolkit/engine/xml_tree.h"

#include "webtoolkit/engine/xml_text.h"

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
	// Cutting by length works because each child has already undone its own growth, and the early
	// return above comes before the indent grows.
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
		// With no closing ">" left, the rest is kept unchanged.
		if (close == std::string::npos) {
			out.append(text, i, std::string::npos);
			break;
		}
		out.append(text, i, close + 1 - i);
		i = close + 1;
		// Blanks are skipped only right after a ">", so "<a>\n  hi </a>" becomes "<a>hi </a>" and
		// the blank after hi stays.
		while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
			++i;
		size_t open = text.find('<', i);
		size_t end = open == std::string::npos ? text.size() : open;
		out.append(text, i, end - i);
		i = end;
	}
	text.swap(out);
}

bool XMLParser::parse(const char* data, int length)
{
	XmlTree tree;
	// A negative length would turn into a huge size in the cast, so the reader is not called for
	// it.
	if (length >= 0)
		tree = readXmlTree(data, static_cast<size_t>(length), {"UTF-8", kMaxNesting, XmlTextPlacement::NextEndTag});
	root_ = tree.root;
	ok_ = tree.wellFormed;
	return ok_;
}

}  // namespace ovk
