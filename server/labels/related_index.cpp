#include "server/labels/related_index.h"

#include <algorithm>

#include "base/object/interface.h"
#include "common/msgmap/amsgmap.h"

IdList RelatedIndex::namesOf(const BaseObject& object) const
{
	const void* value = key_.valueIn(&object);
	if (key_.kind == MsgKind::U32Array)
		return IdList(*static_cast<const std::vector<uint32_t>*>(value));
	IdList names;
	names.appendUnlessLast(*static_cast<const uint32_t*>(value));
	return names;
}

RelatedIndex::Known RelatedIndex::knownOf(AMsgMap& map, const BaseObject& object) const
{
	if (!map.ordered)
		return {namesOf(object), BADID};
	const BaseObject* next = map.next(&object);
	return {namesOf(object), next ? next->id : BADID};
}

void RelatedIndex::build(AMsgMap& map)
{
	if (&map != map_) {
		map_ = &map;
		listening_ = map.addListener([this](uint32_t event, BaseObject* object) { heard(event, object); });
	}
	known_.clear();
	pointing_.clear();
	for (BaseObject* o = map.next(nullptr); o; o = map.next(o)) {
		Known known = knownOf(map, *o);
		// A list that names one id twice still lists the object once.
		for (uint32_t id : known.names.ids())
			pointing_[id].appendUnlessLast(o->id);
		known_.emplace(o->id, std::move(known));
	}
	stale_ = false;
	++builds_;
}

void RelatedIndex::enter(uint32_t objectId, const IdList& names)
{
	for (uint32_t id : names.ids())
		pointing_[id].insertSorted(objectId);
}

void RelatedIndex::leave(uint32_t objectId, const IdList& names)
{
	for (uint32_t id : names.ids()) {
		auto found = pointing_.find(id);
		if (found == pointing_.end())
			continue;
		found->second.eraseSorted(objectId);
		if (found->second.empty())
			pointing_.erase(found);
	}
}

// Objects in id order: each list stays sorted by id, so an object's place
// in it follows from its id alone.
void RelatedIndex::heardInIdOrder(uint32_t event, BaseObject& object)
{
	auto found = known_.find(object.id);
	if (event == LISTEN_REMOVED) {
		if (found != known_.end()) {
			leave(object.id, found->second.names);
			known_.erase(found);
		}
		return;
	}
	IdList names = namesOf(object);
	if (found == known_.end())
		found = known_.emplace(object.id, Known{IdList(), BADID}).first;
	else if (found->second.names == names)
		return;  // a status, a name: the lists stay as they are
	leave(object.id, found->second.names);
	found->second.names = std::move(names);
	enter(object.id, found->second.names);
}

void RelatedIndex::heard(uint32_t event, BaseObject* object)
{
	if (stale_)
		return;
	if (object && object->id == BADID)
		return;  // an object of no map
	if (!object || event == LISTEN_RESET) {
		stale_ = true;
		return;
	}
	if (!map_->ordered) {
		heardInIdOrder(event, *object);
		return;
	}
	if (event != LISTEN_CHANGED) {
		stale_ = true;
		return;
	}
	// A change that moved the object or made it point elsewhere; any
	// other (a status, a name) leaves the lists as they are.
	auto found = known_.find(object->id);
	if (found == known_.end()) {
		stale_ = true;
		return;
	}
	Known now = knownOf(*map_, *object);
	stale_ = now.names != found->second.names || now.nextId != found->second.nextId;
}

std::span<const uint32_t> RelatedIndex::pointingAt(AMsgMap& map, uint32_t id)
{
	if (stale_ || &map != map_)
		build(map);
	auto found = pointing_.find(id);
	return found == pointing_.end() ? std::span<const uint32_t>() : found->second.ids();
}
