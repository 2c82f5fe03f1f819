// AMsgMap's construction and destruction, the server's own add and removal
// (add, removeObj), the object rows (storeObj, storedRow, rowFits, syncNextId)
// and the object message clients read (objectMessage, insertNextId).
#include "common/msgmap/amsgmap.h"

#include "base/object/check.h"
#include "platform/courier/flat_writer.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"

// notifyMask 7, nothing pending; the map's class sets type, name, ordered,
// notifyMask and policies afterwards. An own allocator is freed with the map.
AMsgMap::AMsgMap(std::unique_ptr<zt::Allocator> ownAllocator)
	: services_(&standaloneMapServices()), ownAllocator_(std::move(ownAllocator)), notifier_(*this)
{
}

AMsgMap::~AMsgMap() = default;

std::string AMsgMap::logName(const BaseObject& object) const
{
	return object.name.empty() ? "#" + std::to_string(object.id) : object.name;
}

// --- the server's own changes ---

// Puts an object the server made into the map, without hooks or log line:
// id from the allocator when BADID, else that id marked; index; ordered:
// link before the object named by nextId (BADID: end; unknown: fatal check)
// and re-link the stored object before it; undo {CMD_REMOVEOBJ, id} into the
// open record; store; notify added. Returns the id.
uint32_t AMsgMap::add(BaseObject* object)
{
	// No "in use" check: the server adds objects with ids it has just taken
	// or read from the store.
	if (object->id == BADID) {
		object->id = allocator().allocate();
		WDX_ASSERT(object->id != BADID);  // the id range is exhausted
	} else {
		allocator().allocate(object->id);
	}
	bool inserted = insertById(object);
	WDX_ASSERT(inserted);

	if (ordered) {
		auto* orderedObject = dynamic_cast<OrderedObject*>(object);
		WDX_ASSERT(orderedObject != nullptr);  // an ordered map holds OrderedObjects only
		BaseObject* successor = nullptr;
		if (orderedObject->nextId != BADID) {
			successor = find(orderedObject->nextId);
			WDX_ASSERT(successor != nullptr && successor != object);
		}
		linkBefore(object, successor);
		syncNextId(storedBefore(object));
		// The field says what the row says: the next stored object.
		BaseObject* after = storedAfter(object);
		orderedObject->nextId = after ? after->id : BADID;
	}

	// Joins the undo step open now (that of the client command whose hook
	// made the object); nothing is opened here. Without a recorder there is
	// nobody to take the inverse, so it is not built.
	if (recordsUndo(object) && services_->undoRecorder)
		services_->recordUndo(id, undoRemoveCommand(object->id));
	storeObj(object);
	notifyAdded(object);
	return object->id;
}

// The server's own removal, no hooks, never failing: notes, undo {ADDOBJ,
// mask 5, no OBJ_NEXT_ID}, row deleted, unlinked from the order (re-linking
// the stored object before it), id freed, notify removed, unlinkObject.
void AMsgMap::removeObj(BaseObject* object)
{
	// Held until the end: the listeners and observers told below may drop
	// their own references.
	ref<BaseObject> hold(object);
	uint32_t objectId = object->id;
	if (hasNotes())
		services_->removeNotesForObject(objectId);
	// No OBJ_NEXT_ID: undoing a removal by the server adds the object at the end.
	if (recordsUndo(object) && services_->undoRecorder)
		services_->recordUndo(id, undoAddCommand(object, false));
	if (object->isStored())
		services_->rowStore().deleteRow(objectId);
	if (ordered) {
		BaseObject* before = storedBefore(object);
		unlinkFromOrder(object);
		syncNextId(before);
	}
	allocator().free(objectId);
	notifyRemoved(object);
	unlinkObject(object);
}

void AMsgMap::logRemoved(const BaseObject& object) const
{
	if (logsChanges())
		services_->logObjectChange(*this, object, zt::CMD_REMOVEOBJ);
}

// --- rows ---

// Writes the object's row when isStored: SYS_TO [map id], fields with
// MASK_STORE, ordered: OBJ_NEXT_ID = storedAfter's id or BADID. BADID id is
// a fatal check. A row above kMaxRowBytes is not written: one log line
// "<map>: row too large <object> <bytes>", false.
bool AMsgMap::storeObj(BaseObject* object)
{
	if (!object->isStored())
		return true;
	WDX_ASSERT(object->id != BADID);
	return writeRow(object, storedRow(object));
}

// Flattens row once and writes it as object's row; above kMaxRowBytes it
// is not written: one log line "<map>: row too large <object> <bytes>", false.
bool AMsgMap::writeRow(const BaseObject* object, const zt::message& row)
{
	// With no store to keep it (maps without a database), the row is only
	// sized, never built.
	std::string flattened;
	size_t bytes = services_->rows ? (flattened = row.flatten()).size() : row.flatSize();
	// The store keeps a row's length in 16 bits: a longer row would be cut.
	if (bytes > kMaxRowBytes) {
		zt::logWarning({}, objectPrefix(this) + "row too large " + object->describe() + " " + std::to_string(bytes));
		return false;
	}
	if (services_->rows)
		services_->rows->writeRow(object->id, std::move(flattened));
	return true;
}

zt::message AMsgMap::storedRow(const BaseObject* object) const
{
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{id});
	// save keeps a snapshot only for change-only masks; MASK_STORE is not one.
	const_cast<BaseObject*>(object)->save(row, MASK_STORE);
	if (ordered) {
		// The stored chain skips objects that are not stored, whatever the
		// object's own sys-nextID holds.
		BaseObject* after = storedAfter(object);
		row.insert(zt::OBJ_NEXT_ID, after ? after->id : BADID);
	}
	return row;
}

bool AMsgMap::rowFits(const BaseObject* object) const
{
	// Sized without the order: an object about to be added is not linked yet,
	// and OBJ_NEXT_ID is a fixed-width u32 whatever it names.
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{id});
	const_cast<BaseObject*>(object)->save(row, MASK_STORE);
	if (ordered)
		row.insert(zt::OBJ_NEXT_ID, BADID);
	return row.flatSize() <= kMaxRowBytes;
}

// Ordered maps: sets object's nextId to storedAfter's id (or BADID) and
// stores it when that changed. None: nothing.
void AMsgMap::syncNextId(BaseObject* object)
{
	if (!object || !ordered)
		return;
	auto* orderedObject = static_cast<OrderedObject*>(object);
	BaseObject* after = storedAfter(object);
	uint32_t nextId = after ? after->id : BADID;
	if (orderedObject->nextId == nextId)
		return;
	orderedObject->nextId = nextId;
	storeObj(object);
}

// --- messages ---

// save(mask) and, in an ordered map, OBJ_NEXT_ID = the very next object's
// id or BADID (it replaces a saved sys-nextID: one OBJ_NEXT_ID, the
// client-facing one).
zt::message AMsgMap::objectMessage(BaseObject* object, uint32_t mask) const
{
	zt::message m;
	object->save(m, mask);
	insertNextId(m, object);
	return m;
}

size_t AMsgMap::appendObjectWithin(zt::FlatMessages& items, const BaseObject* object, uint32_t mask,
	const std::vector<uint32_t>& blankKeys, size_t room) const
{
	FlatSaveChanges changes;
	changes.blankKeys = &blankKeys;
	if (ordered) {
		// As insertNextId: the very next object, over a saved sys-nextID.
		BaseObject* after = next(object);
		changes.setKey = zt::OBJ_NEXT_ID;
		changes.setValue = after ? after->id : BADID;
	}
	return zt::appendWithin(items, room, [&](zt::FlatMessageWriter& writer) { object->write(writer, mask, changes); });
}

void AMsgMap::insertNextId(zt::message& m, const BaseObject* object) const
{
	if (!ordered)
		return;
	// Replaces a sys-nextID saved with bit 31 (the same key): clients see the
	// very next object, not the stored chain.
	BaseObject* after = next(object);
	m.insert(zt::OBJ_NEXT_ID, after ? after->id : BADID);
}
