// A filter that answers whether an object's u32 field (by its place in the
// object) holds a value. Filtered views of the maps that filter on the same
// field and value share one, through Common's cache of field filters.
#pragma once

#include <cstdint>
#include <utility>

#include "base/object/base_object.h"
#include "base/object/cache.h"

class FieldFilter : public CachedValue {
public:
	using Key = std::pair<uint32_t, uint32_t>;  // (offset of the field, value)
	explicit FieldFilter(const Key& key) : offset(key.first), value(key.second) {}
	bool matches(const BaseObject* object) const
	{
		return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(object) + offset) == value;
	}
	const uint32_t offset;
	const uint32_t value;
};

using FieldFilterCache = Cache<FieldFilter::Key, FieldFilter>;
