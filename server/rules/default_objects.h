// The one way the server's maps make their built-in objects from a table:
// one new object per row, in table order, named by the row and put into the
// map with the server's own add (stored and notified, no hooks, no log line).
#pragma once

#include <cstdint>
#include <vector>

#include "common/msgmap/amsgmap.h"

// T: the object class; each row has a `name`; fill(row, object) sets the
// rest. The ids of the new objects, in table order.
template <class T, class Rows, class Fill>
std::vector<uint32_t> addDefaults(AMsgMap& map, const Rows& rows, Fill fill)
{
	std::vector<uint32_t> ids;
	for (const auto& row : rows) {
		ref<T> object(new T);
		object->name = row.name;
		fill(row, *object);
		ids.push_back(map.add(object.get()));
	}
	return ids;
}
