// Field values of an XML export: the escaped text of a field element and how
// an object's fields are set from a node's texts through their convertors.
#pragma once

#include <string>

class BaseObject;
class ObjectInterface;
class XmlNode;

// Decodes a field text: "\\" is one backslash, "\" and two hexadecimal
// digits the byte of that value, anything else itself. False, out undefined,
// for any other backslash (one at the very end included).
bool decodeFieldText(const std::string& raw, std::string& out);

// Sets every field of type whose flags intersect MASK_CLIENT and that node
// names, through the field's convertor. A text that does not decode, or that
// the convertor refuses, is logged with the field's prefix and leaves the
// field as it was.
void parseXmlValue(const ObjectInterface& type, BaseObject* object, const XmlNode& node);
