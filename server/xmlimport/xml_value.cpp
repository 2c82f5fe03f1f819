// Decoding the field texts of an XML export and setting fields from them.
#include "server/xmlimport/xml_value.h"

#include "base/object/interface.h"
#include "platform/bedrock/hex.h"
#include "platform/courier/lstream.h"
#include "server/xmlimport/xml_node.h"

// Copies raw byte by byte, collapsing escapes as it goes; parseXmlValue runs it on each text
// before the convertor sees it.
bool decodeFieldText(const std::string& raw, std::string& out)
{
	out.clear();
	// Decoding never lengthens a text, so this one reservation is enough.
	out.reserve(raw.size());
	for (size_t i = 0; i < raw.size(); i++) {
		if (raw[i] != '\\') {
			out += raw[i];
			continue;
		}
		if (i + 1 < raw.size() && raw[i + 1] == '\\') {
			out += '\\';
			// Steps past the second backslash so that it cannot open an escape: \\41 gives \41,
			// not a backslash and A.
			i++;
			continue;
		}
		int byte = zt::hexByteAt(raw, i + 1);
		if (byte < 0)
			return false;
		out += char(byte);
		// With the loop's own step this passes three characters: \41 at 0 gives A and resumes at
		// 3.
		i += 2;
	}
	return true;
}

void parseXmlValue(const ObjectInterface& type, BaseObject* object, const XmlNode& node)
{
	std::string text;
	for (const auto& property : type.properties()) {
		if (!property->selectedBy(MASK_CLIENT) || !property->convertor)
			continue;
		// A field the node lacks keeps its present value.
		auto raw = node.findAttribute(property->name);
		if (!raw)
			continue;
		if (!decodeFieldText(*raw, text)) {
			zt::logWarning({}, property->logPrefix() + "bad xml string: " + *raw);
			continue;
		}
		if (!property->convertor->isValid(text)) {
			zt::logWarning({}, property->logPrefix() + property->convertor->describe() + ": not valid value: " + text);
			continue;
		}
		property->convertor->fromText(property->valueIn(object), text);
	}
}
