// The field-lookup convertor of the text templates: for an object id, the
// values of the candidate objects whose key field refers to that id ("the
// services of this device"), joined like a list. Output only.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/base_object.h"
#include "base/object/convertor.h"

class FieldLookupConvertor : public IConvertor {
public:
	// owner: the list the looked-up ids belong to, kept alive with the
	// convertor (may be null). candidates: the objects walked, in their list
	// order. keyOffset and valueOffset: byte offsets of the key field (a u32
	// id, or with keyIsList a std::vector<uint32_t> of ids) and of the value
	// field inside each candidate, measured from its BaseObject part, as
	// ObjectProperty::offset is. element: the value field's convertor.
	// Separator "\r\n" with column, ", " without.
	FieldLookupConvertor(PlainObjectList* owner, PlainObjectList* candidates, uint32_t keyOffset, uint32_t valueOffset,
		IConvertor* element, bool column, bool keyIsList);

	std::string toText(const void* value) const override;
	void fromText(void* value, const std::string&) const override { *static_cast<uint32_t*>(value) = BADID; }
	bool isValid(const std::string&) const override { return false; }
	bool isSet(const void* value) const override { return *static_cast<const uint32_t*>(value) != BADID; }
	void unset(void* value) const override { *static_cast<uint32_t*>(value) = BADID; }
	std::string describe() const override { return "fast mapper"; }
	bool less(const void* a, const void* b) const override { return toText(a) < toText(b); }

private:
	bool refersTo(const BaseObject* candidate, uint32_t id) const;

	ref<PlainObjectList> owner_;
	ref<PlainObjectList> candidates_;
	uint32_t keyOffset_;
	uint32_t valueOffset_;
	ref<IConvertor> element_;
	bool column_;
	bool keyIsList_;
};

IConvertor* newFieldLookupConvertor(PlainObjectList* owner, PlainObjectList* candidates, uint32_t keyOffset,
	uint32_t valueOffset, IConvertor* element, bool column = false, bool keyIsList = false);
