// The rules of the server's map types as data: one row per type, read by
// every map class of that type. RuledMap<T> is the map of a type that has
// nothing but its row.
#pragma once

#include "base/object/registry.h"
#include "common/msgmap/typed_map.h"

// The row of the type with that interface; the refusing default for a type
// without a row.
const MapRules& rulesOf(const ObjectInterface* iface);

template <class T>
const MapRules& rulesOf()
{
	ref<T> probe(new T());
	return rulesOf(probe->getInterface());
}

template <class T>
class RuledMap : public TypedMsgMap<T> {
public:
	explicit RuledMap(std::unique_ptr<zt::Allocator> ownAllocator = nullptr)
		: TypedMsgMap<T>(rulesOf<T>(), std::move(ownAllocator))
	{
	}
};
