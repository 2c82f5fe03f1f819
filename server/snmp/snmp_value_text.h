// SNMP varbind values as text: by the MIB node that describes them (its
// enumeration and display hint), else by their own type; the raw form
// writes OIDs in numbers only. Values come from [34]'s replies.
#pragma once

#include <string>

#include "platform/courier/message.h"

class BaseObject;
class PlainObjectList;

// The varbind's value by its type: INTEGER signed, the unsigned kinds
// unsigned, OCTET STRING and Opaque as they are, IpAddress dotted, TimeTicks
// as "[Nd ]hh:mm:ss.cc", Counter64 in 64 bits, OBJECT IDENTIFIER with the
// names of mibNodes (none: numbers). Any other type: the empty text.
std::string formatSnmpValue(const zt::message& varbind, PlainObjectList* mibNodes, BaseObject* mibNode);
// formatSnmpValue without MIB nodes.
std::string formatSnmpValueRaw(const zt::message& varbind);
