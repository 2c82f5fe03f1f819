// What an add or set request from a client must satisfy before its fields
// are loaded into an object: every value of the kind its field travels as,
// a selection among the values its list holds, and every object id field
// (single or a list) that names an existing object naming one of the
// field's type. Loading alone would drop a value of the wrong kind, keep a
// selection no list names, and keep a device whose type is a probe.
#pragma once

#include "platform/courier/message.h"

class AMsgMap;
class BaseObject;
class ObjectInterface;
class ObjectProperty;

// The refusal (ERR_BAD_ARGUMENT naming the field) of request for objects of
// type in map; empty when it fits. current: the object a set changes (its
// fields fill in what the request leaves out, such as an element's item
// kind); none for an add.
zt::message requestMisfit(AMsgMap& map, const ObjectInterface& type, const zt::message& request,
	const BaseObject* current = nullptr);

// What an object id field names, as the checks see it.
enum class ReferenceKind {
	NotAnId,  // not an id field
	OneType,  // objects of one type (referenceTarget)
	ByKind,   // an element's item: the type its item kind says
	Generic,  // objects of any type, or outside the maps (a router's number, a file)
};
// The kind of reference p (a field of type or of a type it derives from) is.
ReferenceKind referenceKind(const ObjectProperty& p);
