// XmlNode: one object of an older store read back as field name -> text (an
// XML export) or field name -> bytes (a version-1 database row). Nodes are
// shared by reference and copied before a shared one is changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/object/refobject.h"

// The attribute that holds an XML object element's tag: the type's name
// without blanks ("NetworkMapElement").
constexpr const char* kStrippedTypeAttribute = "sys-type-name-stripped";

class XmlNode : public RefObject {
public:
	using Attributes = std::map<std::string, std::string>;

	XmlNode() = default;
	explicit XmlNode(Attributes attributes) : attributes_(std::move(attributes)) {}

	// The text of an attribute, or none.
	std::optional<std::string> findAttribute(const std::string& name) const;
	// The text, or fallback when the attribute is missing.
	std::string attribute(const std::string& name, const std::string& fallback = {}) const;
	static constexpr uint32_t kNoNumber = 0xffffffff;
	// The text as an unsigned decimal number; kNoNumber when the attribute is
	// missing or is not such a number.
	uint32_t attributeNumber(const std::string& name) const;
	// Every attribute, for ObjectInterface::readXmlAttributes.
	const Attributes& attributes() const { return attributes_; }

	// Inserts or overwrites an attribute of the node node holds. A node that
	// others hold too is first replaced, in node, by a private copy.
	static void setAttribute(ref<XmlNode>& node, const std::string& name, std::string value);

private:
	Attributes attributes_;
};

// A new empty node, held by node.
void newXmlNode(ref<XmlNode>& node);

// A decimal number of at most 32 bits with nothing around it; none otherwise.
std::optional<uint32_t> parseDecimal(const std::string& text);
