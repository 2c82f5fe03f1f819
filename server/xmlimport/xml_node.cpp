// The attribute map of an XmlNode and its copy-on-write change.
#include "server/xmlimport/xml_node.h"

std::optional<std::string> XmlNode::findAttribute(const std::string& name) const
{
	auto it = attributes_.find(name);
	if (it == attributes_.end())
		return std::nullopt;
	return it->second;
}

std::string XmlNode::attribute(const std::string& name, const std::string& fallback) const
{
	auto it = attributes_.find(name);
	return it == attributes_.end() ? fallback : it->second;
}

uint32_t XmlNode::attributeNumber(const std::string& name) const
{
	auto it = attributes_.find(name);
	if (it == attributes_.end())
		return kNoNumber;
	// A text of "4294967295" gives the same result as a missing attribute, so a caller that must
	// tell them apart asks findAttribute first.
	return parseDecimal(it->second).value_or(kNoNumber);
}

void XmlNode::setAttribute(ref<XmlNode>& node, const std::string& name, std::string value)
{
	// A node with a single holder is changed in place; otherwise the other holders keep the old
	// attributes.
	if (!node)
		newXmlNode(node);
	else if (node->refCount() > 1)
		node = new XmlNode(node->attributes_);
	node->attributes_[name] = std::move(value);
}

void newXmlNode(ref<XmlNode>& node) { node = new XmlNode; }

std::optional<uint32_t> parseDecimal(const std::string& text)
{
	// Ten digits reach at most 9999999999, which the 64-bit value holds without overflow; leading
	// zeros count towards the length too.
	if (text.empty() || text.size() > 10)
		return std::nullopt;
	uint64_t value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return std::nullopt;
		value = value * 10 + uint64_t(c - '0');
	}
	// Ten digits can still exceed 32 bits: "4294967296" is refused here.
	if (value > 0xffffffffu)
		return std::nullopt;
	return uint32_t(value);
}
