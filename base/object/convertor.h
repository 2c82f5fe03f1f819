// IConvertor: how one kind of value is written as text, read back, checked,
// emptied, described and ordered. A convertor never owns the value: it is
// handed the address of the value's storage, laid out as the field's type
// code says (base/object/values.h). One instance serves any number of values.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/refobject.h"
#include "base/object/signal.h"

class IConvertor : public RefObject {
public:
	// The text of the value at value.
	virtual std::string toText(const void* value) const = 0;
	// Stores the value read from text; callers check isValid first. Output-only
	// convertors do nothing.
	virtual void fromText(void* /*value*/, const std::string& /*text*/) const {}
	virtual bool isValid(const std::string& /*text*/) const { return false; }
	// Whether the value differs from the convertor's empty value.
	virtual bool isSet(const void* /*value*/) const { return true; }
	virtual void unset(void* /*value*/) const {}
	// Rewrites text into canonical form; true when it changed.
	virtual bool normalize(std::string& /*text*/) const { return false; }
	// The accepted values, for a user ("decimal number in range [0;-1]").
	virtual std::string describe() const = 0;
	// Told when the texts this convertor gives may have changed.
	virtual ChangeSignal* choices() const { return ChangeSignal::inert(); }
	// Strict order of two values.
	virtual bool less(const void* a, const void* b) const = 0;
};

// The value a convertor is handed, seen as the storage its field type gives it.
template <class T>
const T& as(const void* value)
{
	return *static_cast<const T*>(value);
}

template <class T>
T& as(void* value)
{
	return *static_cast<T*>(value);
}

// The convertor a field of a type code gets when its registration brings
// none; null for PROP_NONE. The object model only asks for it: the convertor
// library, which builds on the object model, makes it.
IConvertor* defaultConvertor(uint32_t typeCode);
// The convertor of a PROP_RAW field held as SharedBytes: the same texts as
// the Bytes field's default.
IConvertor* sharedBytesConvertor();
// The same for a PROP_STRING field held as SharedText: the default text
// convertor's texts, checks and order.
IConvertor* sharedTextConvertor();
