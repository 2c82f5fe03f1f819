// ArrayEnum: a fixed table of numbers and texts as an object list of small
// BaseObjects (id = value, name = text), walked in ascending value order. It
// is built once per registry per table; enums.h names the schema's tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/object/base_object.h"

// One row of a table of explicit values; a row with a null name ends it.
struct MapEntry {
	uint32_t id;
	const char* name;
};

class ArrayEnum : public PlainObjectList {
public:
	// The enumeration of a MapEntry table in the registry now in force (built
	// on the first call, the same object later). A repeated id is a fault.
	static ArrayEnum* fromEntries(const MapEntry* table);
	// The enumeration of a null-ended name array: each name's index is its
	// value, and an empty name leaves its index without an entry.
	static ArrayEnum* fromNames(const char* const* names);

	BaseObject* find(uint32_t id) const override;
	BaseObject* next(const BaseObject* element) const override;
	uint32_t count() const override { return uint32_t(entries_.size()); }

private:
	ArrayEnum() = default;
	void addEntry(uint32_t value, const char* text);

	std::map<uint32_t, ref<BaseObject>> entries_;  // by value, unsigned order
};

inline PlainObjectList* enumFromNames(const char* const* names) { return ArrayEnum::fromNames(names); }

// The name of an ASN.1 value tag ("counter" for 0x41), "unknown" for a tag
// that SnmpTypeEnum lacks.
std::string snmpTypeName(uint32_t tag);
