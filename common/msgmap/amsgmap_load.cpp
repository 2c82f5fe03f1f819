// Loading a map from the store: the rows put their objects into the index one
// by one (loadObj, loadRow, loadAndStore); loadAll then rebuilds the order of
// an ordered map from the stored sys-nextID chain, runs init and lets the
// map's doAddFromStore hook refuse objects. No client hook decides whether an
// object may enter, and ids are taken as stored.
#include <map>
#include <vector>

#include "base/object/check.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"

namespace {

// Lines about loading go to standard output (the untagged log).
void logLoad(const std::string& line) { zt::logWarning({}, line); }

OrderedObject* asOrdered(BaseObject* object)
{
	auto* ordered = dynamic_cast<OrderedObject*>(object);
	WDX_ASSERT(ordered != nullptr);
	return ordered;
}

// Appends object at the end of the order and re-links the stored object
// before it, whose sys-nextID (and row) now names object.
void appendAndRelink(AMsgMap& map, BaseObject* object)
{
	map.linkBefore(object, nullptr);
	map.syncNextId(map.storedBefore(object));
}

// Rebuilds the order of an ordered map from the sys-nextID values of the
// objects in its index.
void rebuildOrder(AMsgMap& map)
{
	// sys-nextID value -> the object with the lowest id that holds it.
	std::map<uint32_t, BaseObject*> byNextId;
	std::vector<BaseObject*> duplicates;  // ascending id
	for (BaseObject* object = map.nextById(nullptr); object; object = map.nextById(object)) {
		OrderedObject* ordered = asOrdered(object);
		// An object the server linked already is placed by its link like the rest.
		if (ordered->orderLink.isLinked())
			map.unlinkFromOrder(object);
		uint32_t nextId = ordered->nextId;
		if (byNextId.emplace(nextId, object).second)
			continue;
		logLoad(objectPrefix(&map) + "more than one obj with same nextID: " + object->describe() +
			" nextID:" + std::to_string(nextId));
		duplicates.push_back(object);
	}

	// From the end back to the front: these objects already agree with their links.
	for (uint32_t a = BADID;;) {
		auto it = byNextId.find(a);
		if (it == byNextId.end())
			break;
		BaseObject* object = it->second;
		byNextId.erase(it);
		map.linkBefore(object, map.next(nullptr));
		a = object->id;
	}

	// What the chain did not reach (a broken link, a cycle), then the doubled
	// links, go to the end in a fixed order with their links rewritten.
	bool repaired = !byNextId.empty() || !duplicates.empty();
	for (const auto& [nextId, object] : byNextId)
		appendAndRelink(map, object);
	for (BaseObject* object : duplicates)
		appendAndRelink(map, object);
	// The last object may still name a successor from the broken chain; ending
	// the chain there makes the next start give this same order.
	if (repaired)
		map.syncNextId(map.storedBefore(nullptr));
}

}  // namespace

// Puts a stored object into the map: BADID: "load error: load with badid";
// id taken: "<map>: load obj: id already in use <object>"; both false, the
// object stays out. Else allocate(id), index, notify added (not linked into
// the order: loadAll does that); true.
bool AMsgMap::loadObj(BaseObject* object)
{
	if (object->id == BADID) {
		logLoad("load error: load with badid");
		return false;
	}
	// The index refuses too: an id outside the allocator's range is not
	// marked there, yet two objects cannot share it.
	if (allocator().isAllocated(object->id) || !insertById(object)) {
		logLoad(objectPrefix(this) + "load obj: id already in use " + object->describe());
		return false;
	}
	allocator().allocate(object->id);
	notifyAdded(object);
	return true;
}

// loadObj, then, only when it took the object and the object isStored, its
// row with SYS_TO [map id], MASK_STORE fields and its nextId unchanged.
bool AMsgMap::loadAndStore(BaseObject* object)
{
	// A refused object writes no row: its id names another object, whose row
	// the imported data would replace.
	if (!loadObj(object))
		return false;
	if (!object->isStored())
		return true;
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{id});
	object->save(row, MASK_STORE);
	writeRow(object, row);
	return true;
}

// One stored row: newObject, load with MASK_STORE, loadObj when the loaded
// id equals rowId. False when the map has no type, the ids differ or
// loadObj refused.
bool AMsgMap::loadRow(uint32_t rowId, const zt::message& row)
{
	ref<BaseObject> object(newObject());
	if (!object)
		return false;
	object->load(row, MASK_STORE);
	if (object->id != rowId)
		return false;
	return loadObj(object.get());
}

// Finishes loading: ordered maps rebuild the order from the nextId chain
// (broken links and duplicates appended at the end and re-linked, the last
// object re-linked too), then init, then doAddFromStore for every stored
// object in next order; a refusal logs "<map>: doAddFromStore failed
// <object>: <text>" and removes the object with removeObj.
void AMsgMap::loadAll()
{
	if (ordered)
		rebuildOrder(*this);

	init();

	// The successor is read before the hook runs, since a refusal removes the
	// object. Held, so that a hook removing it cannot leave it dangling.
	ref<BaseObject> object(next(nullptr));
	while (object) {
		ref<BaseObject> successor(next(object.get()));
		if (object->isStored()) {
			zt::message reply = doAddFromStore(object.get());
			if (zt::isError(reply)) {
				logLoad(objectPrefix(this) + "doAddFromStore failed " + object->describe() + ": " +
					zt::getErrorText(reply));
				removeObj(object.get());
			}
		}
		// A hook that removed the successor: go on from the object when it
		// is still in the map, else stop.
		if (successor && find(successor->id) != successor.get())
			successor = find(object->id) == object.get() ? next(object.get()) : nullptr;
		object = successor;
	}
}
