// The listener that keeps an index beside one map: it hands over every
// object that comes or changes and the id of every one that leaves, and on a
// reset has the index emptied and hands over every object anew. It says
// nothing of what the index keeps.
#pragma once

#include <cstdint>
#include <functional>

#include "base/object/base_object.h"

class AMap;

struct IndexKeeping {
	std::function<void(const BaseObject& object)> update;  // object came or changed
	std::function<void(uint32_t id)> forget;               // the object of that id leaves
	std::function<void()> clear;                           // forget every object
};

// A listener callback (AMap::addListener) that keeps an index of map by keeping.
ListenerRecord::Callback indexKeeper(const AMap& map, IndexKeeping keeping);
