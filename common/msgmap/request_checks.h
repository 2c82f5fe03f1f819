// What an add or set request from a client must satisfy before its fields
// are loaded into an object: every value of the kind its field travels as,
// and every object id field that names an existing object naming one of the
// field's type. Loading alone would drop a value of the wrong kind and keep
// a device whose type is a probe.
#pragma once

#include "platform/courier/message.h"

class AMsgMap;
class ObjectInterface;

// The refusal (ERR_BAD_ARGUMENT naming the field) of request for objects of
// type in map; empty when it fits.
zt::message requestMisfit(AMsgMap& map, const ObjectInterface& type, const zt::message& request);
