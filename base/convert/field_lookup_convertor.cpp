/*
 * Turns an object id into the joined value texts of the candidates that refer to it. toText walks
 * the candidate list, lets refersTo read each key field at its byte offset, and passes the address
 * of a matching value field to the element convertor. Nothing is cached: each call walks the whole
 * list again, and less does so twice.
 */
#include "base/convert/field_lookup_convertor.h"

#include <algorithm>
#include <vector>

#include "base/object/check.h"

FieldLookupConvertor::FieldLookupConvertor(PlainObjectList* owner, PlainObjectList* candidates, uint32_t keyOffset,
	uint32_t valueOffset, IConvertor* element, bool column, bool keyIsList)
	: owner_(owner),
	  candidates_(candidates),
	  keyOffset_(keyOffset),
	  valueOffset_(valueOffset),
	  element_(element),
	  column_(column),
	  keyIsList_(keyIsList)
{
	WDX_ASSERT(candidates != nullptr && element != nullptr);
}

IConvertor* newFieldLookupConvertor(PlainObjectList* owner, PlainObjectList* candidates, uint32_t keyOffset,
	uint32_t valueOffset, IConvertor* element, bool column, bool keyIsList)
{
	return new FieldLookupConvertor(owner, candidates, keyOffset, valueOffset, element, column, keyIsList);
}

bool FieldLookupConvertor::refersTo(const BaseObject* candidate, uint32_t id) const
{
	const char* base = reinterpret_cast<const char*>(candidate);
	if (!keyIsList_)
		return *reinterpret_cast<const uint32_t*>(base + keyOffset_) == id;
	// keyIsList_ must agree with the field's real type, since the cast checks nothing.
	const auto& ids = *reinterpret_cast<const std::vector<uint32_t>*>(base + keyOffset_);
	return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string FieldLookupConvertor::toText(const void* value) const
{
	uint32_t id = *static_cast<const uint32_t*>(value);
	std::string text;
	// With keys 7, 3, 7 and values a, b, c, id 7 gives "a, c"; an id without a match gives an
	// empty text.
	for (BaseObject* c = candidates_->next(nullptr); c; c = candidates_->next(c)) {
		if (!refersTo(c, id))
			continue;
		// Unlike the list convertor, the separator depends on the whole text
		// so far: values a, "" and b give "a, , b".
		if (!text.empty())
			text += column_ ? "\r\n" : ", ";
		text += element_->toText(reinterpret_cast<const char*>(c) + valueOffset_);
	}
	return text;
}
