// The object commands of a map on the bus: get, get-all, add, set, remove,
// move, the single-object get and set, and the object commands that reach a
// type's doCmd hook. Each change asks the map's hook first and undoes its own
// steps when the hook refuses, so a refusal leaves map, ids and rows as they were.
// Object replies (get, get-all, single get) blank the secret fields for a
// requester without bit 128 (maySeeSecrets, blankSecrets) before paging.
// Undo steps use the map's id; a record a command opened is closed on
// every path, and one it only joined is left to the step that opened it.
// Oversized rows: an add or set whose object's row would flatten above
// kMaxRowBytes (rowFits, checked once after the request is loaded and
// before the hook) is refused, nothing kept, with
// failedMsg(objectError(map, "object too large to store: <object description>:
// more than <kMaxRowBytes> bytes")).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/object/check.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/command_arguments.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/request_checks.h"
#include "common/msgmap/secret_fields.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/paging.h"

namespace {

// The field mask a read request asks for. The change-only bit is dropped: it
// would advance the snapshot that change notifications are measured against.
uint32_t requestedMask(const zt::message& request, uint32_t dflt)
{
	return request.get<uint32_t>(zt::OBJ_FIELD_MASK, dflt) & ~MASK_DELTA;
}

// Whether a change of object is recorded for undo: a persistent map, a stored
// object, and a recorder to take the inverse (none installed: no undo at all).
bool undoApplies(const AMsgMap& map, const BaseObject* object)
{
	return map.recordsUndo(object) && map.services().undoRecorder != nullptr;
}

// The undo record of one client command. open() joins the record of the
// change when it records undo: the one already open (that of an undo, redo,
// batch or of an outer command whose hook runs this one), or a new one. Only
// a step that opened its record closes and files it, by close() or, on
// every early return, when it goes: a nested command closing the outer
// record would file it early and drop the inverses still to come.
class UndoStep {
public:
	UndoStep() = default;
	UndoStep(const AMsgMap& map, const BaseObject* object, const zt::message& request) { open(map, object, request); }
	~UndoStep() { close(); }
	UndoStep(const UndoStep&) = delete;
	UndoStep& operator=(const UndoStep&) = delete;

	void open(const AMsgMap& map, const BaseObject* object, const zt::message& request)
	{
		if (!undoApplies(map, object))
			return;
		mapId_ = map.id;
		services_ = &map.services();
		open_ = true;
		opened_ = services_->beginUndo(mapId_, request);
	}
	bool isOpen() const { return open_; }
	// Puts command into the open record; nothing when none is open.
	void record(zt::message command)
	{
		if (open_)
			services_->recordUndo(mapId_, std::move(command));
	}
	void close()
	{
		open_ = false;
		if (!opened_)
			return;
		opened_ = false;
		services_->endUndo();
	}

private:
	uint32_t mapId_ = 0;
	const MapServices* services_ = nullptr;
	bool open_ = false;    // records into a record, its own or one it joined
	bool opened_ = false;  // that record is its own
};

zt::message noObjectType(const AMsgMap& map) { return zt::failedMsg(objectError(&map, "no object type")); }

zt::message tooLargeToStore(const AMsgMap& map, const BaseObject* object)
{
	return zt::failedMsg(objectError(&map,
		"object too large to store: " + object->describe() + ": more than " + std::to_string(kMaxRowBytes) + " bytes"));
}

// The single object of the map, or the refusal of a map holding none or several.
BaseObject* onlyObject(AMsgMap& map, zt::message& refusal)
{
	if (map.size() == 0) {
		refusal = zt::failedMsg("no obj");
		return nullptr;
	}
	if (map.size() > 1) {
		refusal = zt::failedMsg("more than one obj");
		return nullptr;
	}
	return map.next(nullptr);
}

// The set shared by CMD_SETOBJ and the handler-level set. successor: what the
// hook is told follows the object; relink: re-link the stored object before
// it afterwards (CMD_SETOBJ on an ordered map).
zt::message setObject(AMsgMap& map, const zt::message& request, BaseObject* object, BaseObject* successor, bool relink)
{
	ref<BaseObject> hold(object);
	if (zt::message refusal = requestMisfit(map, *object->getInterface(), request, object); zt::isError(refusal))
		return refusal;
	ref<BaseObject> savedCopy(map.newObject());
	if (!savedCopy)
		return noObjectType(map);

	UndoStep undo(map, object, request);
	zt::message undoCommand;
	// Built from the state before the request is loaded.
	if (undo.isOpen())
		undoCommand = map.undoSetCommand(object);
	map.copyObject(savedCopy.get(), object);

	uint32_t objectId = object->id;
	object->load(request, MASK_CLIENT);
	// The object is indexed under its id: a request naming another id (the
	// handler-level set carries none of its own) must not move it.
	object->id = objectId;

	zt::message reply;
	if (object->isStored() && !map.rowFits(object))
		reply = tooLargeToStore(map, object);
	else
		reply = map.doSet(savedCopy.get(), object, successor);
	if (zt::isError(reply)) {
		map.copyObject(object, savedCopy.get());
		// A hook may have built the name index while the new name was in place.
		map.nameChanged(object);
		return reply;
	}
	// A hook that removed the object itself leaves nothing to store.
	if (map.find(objectId) != object)
		return reply;

	if (map.logsChanges())
		map.services().logObjectChange(map, *object, zt::CMD_SETOBJ);
	if (!undoCommand.empty())
		undo.record(std::move(undoCommand));
	undo.close();
	map.storeObj(object);
	if (relink && map.ordered)
		map.syncNextId(map.storedBefore(object));
	map.notifyChanged(object);
	return reply;
}

}  // namespace

zt::message AMsgMap::handleCmd(const zt::message& request)
{
	if (zt::message refusal = commandArgumentMisfit(request); zt::isError(refusal))
		return refusal;
	return zt::Handler::handleCmd(request);
}

// --- reads ---

// id BADID: {OBJ_NEXT_ID = first object or BADID}; unknown id: ERR_NOT_FOUND
// ""; else the object message with OBJ_FIELD_MASK (default 7, bit 31 honoured).
zt::message AMsgMap::cmdGetObj(const zt::message& request, uint32_t objectId)
{
	if (objectId == BADID) {
		BaseObject* first = next(nullptr);
		zt::message reply;
		reply.insert(zt::OBJ_NEXT_ID, first ? first->id : BADID);
		return reply;
	}
	BaseObject* object = find(objectId);
	if (!object)
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	zt::message reply = objectMessage(object, requestedMask(request, MASK_READ));
	if (!maySeeSecrets(request))
		blankSecrets(reply);
	return reply;
}

// One page from start (BADID: the first; unknown: ERR_NOT_FOUND ""): at most
// zt::pageSize(count) objects and kGetAllMaxBytes of flattened items, but always
// at least one object; OBJ_ITEMS always present, OBJ_CONTINUE = first id
// not sent when objects remain. Mask OBJ_FIELD_MASK, default 7.
zt::message AMsgMap::cmdGetAll(const zt::message& request, uint32_t start, uint32_t count)
{
	BaseObject* object = next(nullptr);
	if (start != BADID) {
		object = find(start);
		if (!object)
			return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	}
	uint32_t pageSize = zt::pageSize(count);
	uint32_t mask = requestedMask(request, MASK_READ);
	// Looked up once for the page, not once for each of its objects.
	const std::vector<uint32_t> secretKeys = maySeeSecrets(request) ? std::vector<uint32_t>{} : secretFieldKeys(type);

	// Each object is written straight into the page's items, flattened as
	// it is read from the object: the reply is sent by copying those bytes,
	// never measured again.
	zt::FlatMessages items;
	items.reserve(kGetAllMaxBytes + 4 * pageSize);
	size_t bytes = 0;
	for (; object; object = next(object)) {
		if (items.count() == pageSize)
			break;
		// Only the items count, not the reply's own fields. The first object
		// of a page is always taken, even alone above the limit, so that a
		// client following OBJ_CONTINUE always advances.
		size_t room = items.count() == 0 ? SIZE_MAX : kGetAllMaxBytes - std::min(bytes, kGetAllMaxBytes);
		size_t itemBytes = appendObjectWithin(items, object, mask, secretKeys, room);
		if (itemBytes > room)
			break;
		bytes += itemBytes;
	}

	zt::message reply;
	reply.insert_vector(zt::OBJ_ITEMS, std::move(items));
	if (object)
		reply.insert(zt::OBJ_CONTINUE, object->id);
	return reply;
}

// The single object, saved with OBJ_FIELD_MASK (default 5) without bit 31;
// "no obj" / "more than one obj" failures.
zt::message AMsgMap::cmdGet(const zt::message& request)
{
	zt::message reply;
	BaseObject* object = onlyObject(*this, reply);
	if (!object)
		return reply;
	// Never the internal fields, and no OBJ_NEXT_ID.
	object->save(reply, requestedMask(request, MASK_CLIENT) & ~PROP_FLAG_INTERNAL);
	if (!maySeeSecrets(request))
		blankSecrets(reply);
	return reply;
}

// {OBJ_ID, object message with mask 5}, or {OBJ_ID, OBJ_REMOVED = 1}.
// In-process query: secrets are kept.
zt::message AMsgMap::getObject(uint32_t objectId)
{
	zt::message m;
	m.insert(zt::OBJ_ID, objectId);
	BaseObject* object = find(objectId);
	if (!object) {
		m.insert(zt::OBJ_REMOVED, 1u);
		return m;
	}
	object->save(m, MASK_CLIENT);
	insertNextId(m, object);
	return m;
}

// --- changes ---

// Add: newObject, load mask 5, OBJ_NEXT_ID ("unknown next id"), id from
// OBJ_ID or allocated ("id already in use"), row size check, doAdd, then
// index, log, undo, link, store, notify, {OBJ_ID}, afterAdd.
zt::message AMsgMap::cmdAddObj(const zt::message& request)
{
	ref<BaseObject> object(newObject());
	if (!object)
		return noObjectType(*this);
	if (zt::message refusal = requestMisfit(*this, *object->getInterface(), request); zt::isError(refusal))
		return refusal;
	object->load(request, MASK_CLIENT);

	// The successor is held: a hook may remove objects of its own map.
	ref<BaseObject> successor;
	if (ordered) {
		uint32_t nextId = request.get<uint32_t>(zt::OBJ_NEXT_ID, BADID);
		auto* orderedObject = dynamic_cast<OrderedObject*>(object.get());
		WDX_ASSERT(orderedObject != nullptr);  // an ordered map holds OrderedObjects only
		orderedObject->nextId = nextId;
		if (nextId != BADID) {
			successor = find(nextId);
			if (!successor)
				return zt::errorMsg(zt::ERR_NOT_FOUND, "unknown next id");
		}
	}

	if (object->id == BADID) {
		object->id = allocator().allocate();
		if (object->id == BADID)
			return zt::failedMsg(objectError(this, "no free id"));
	} else if (allocator().isAllocated(object->id) || find(object->id)) {
		// The index is asked too: the server's own add marks no id outside
		// the allocator's range, yet two objects of one map cannot share it.
		return zt::failedMsg("id already in use");
	} else if (!allocator().allocate(object->id)) {
		// Outside the range: marking it is impossible, and taking it unmarked
		// would let other maps hand it out as well.
		return zt::failedMsg(objectError(this, "id out of range: " + std::to_string(object->id)));
	}
	uint32_t objectId = object->id;

	zt::message reply;
	UndoStep undo;
	if (object->isStored() && !rowFits(object.get())) {
		reply = tooLargeToStore(*this, object.get());
	} else {
		undo.open(*this, object.get(), request);
		reply = doAdd(object.get(), successor.get());
	}
	if (zt::isError(reply)) {
		allocator().free(objectId);
		return reply;
	}
	// A hook that removed the successor: the object goes to the end instead.
	if (successor && find(successor->id) != successor.get())
		successor.reset();

	bool inserted = insertById(object.get());
	WDX_ASSERT(inserted);
	if (logsChanges())
		services().logObjectChange(*this, *object, zt::CMD_ADDOBJ);
	undo.record(undoRemoveCommand(objectId));
	if (ordered) {
		linkBefore(object.get(), successor.get());
		syncNextId(storedBefore(object.get()));
		// The field says what the row says: the next stored object.
		BaseObject* after = storedAfter(object.get());
		static_cast<OrderedObject*>(object.get())->nextId = after ? after->id : BADID;
	}
	storeObj(object.get());
	notifyAdded(object.get());
	reply.insert(zt::OBJ_ID, objectId);
	afterAdd(object.get());
	return reply;
}

// Set by OBJ_ID (unknown: ERR_NOT_FOUND ""): saved copy, load mask 5, row
// size check, doSet; refusal restores the copy.
zt::message AMsgMap::cmdSetObj(const zt::message& request, uint32_t objectId)
{
	BaseObject* object = find(objectId);
	if (!object)
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	ref<BaseObject> successor(next(object));
	return setObject(*this, request, object, successor.get(), true);
}

zt::message AMsgMap::cmdSet(const zt::message& request)
{
	zt::message refusal;
	BaseObject* object = onlyObject(*this, refusal);
	if (!object)
		return refusal;
	return setObject(*this, request, object, nullptr, false);
}

zt::message AMsgMap::cmdRemoveObj(const zt::message& request, uint32_t objectId)
{
	ref<BaseObject> object(find(objectId));
	if (!object)
		return {};

	UndoStep undo(*this, object.get(), request);
	zt::message undoCommand;
	// With OBJ_NEXT_ID: undoing the removal puts the object back in place.
	if (undo.isOpen())
		undoCommand = undoAddCommand(object.get(), true);
	ref<BaseObject> successor(next(object.get()));
	zt::message reply = doRemove(object.get(), successor.get());
	// A hook that refused, or that removed the object itself, ends it here.
	if (zt::isError(reply) || find(objectId) != object.get())
		return reply;

	logRemoved(*object);
	if (hasNotes())
		services().removeNotesForObject(objectId);
	undo.record(std::move(undoCommand));
	if (object->isStored())
		services().rowStore().deleteRow(objectId);
	if (ordered) {
		BaseObject* before = storedBefore(object.get());
		unlinkFromOrder(object.get());
		syncNextId(before);
	}
	allocator().free(objectId);
	afterRemove(object.get());
	notifyRemoved(object.get());
	undo.close();
	unlinkObject(object.get());
	return reply;
}

// Move before OBJ_NEXT_ID (BADID: to the end). Unordered map: failure
// objectError(map, "cannot move in unordered list"). Unknown id, unknown
// next id, no OBJ_NEXT_ID at all, or a next id equal to the object's own:
// empty reply, no hook, no move, no undo, no notification.
zt::message AMsgMap::cmdMoveObj(const zt::message& request, uint32_t objectId)
{
	if (!ordered)
		return zt::failedMsg(objectError(this, "cannot move in unordered list"));
	ref<BaseObject> object(find(objectId));
	// A move names its place: without OBJ_NEXT_ID, or before the object
	// itself (which cannot be linked before itself), nothing moves.
	if (!object || !request.has(zt::OBJ_NEXT_ID))
		return {};
	uint32_t nextId = request.get<uint32_t>(zt::OBJ_NEXT_ID, BADID);
	if (nextId == objectId)
		return {};
	ref<BaseObject> newSuccessor;
	if (nextId != BADID) {
		newSuccessor = find(nextId);
		if (!newSuccessor)
			return {};
	}

	UndoStep undo(*this, object.get(), request);
	ref<BaseObject> oldSuccessor(next(object.get()));
	zt::message reply = doMove(object.get(), oldSuccessor.get(), newSuccessor.get());
	if (zt::isError(reply) || find(objectId) != object.get())
		return reply;
	if (newSuccessor && find(newSuccessor->id) != newSuccessor.get())
		newSuccessor.reset();

	if (logsChanges())
		services().logObjectChange(*this, *object, zt::CMD_MOVEOBJ);
	// Built now, so that it names the old successor.
	if (undo.isOpen())
		undo.record(undoMoveCommand(object.get(), oldSuccessor.get()));
	undo.close();
	BaseObject* oldBefore = storedBefore(object.get());
	unlinkFromOrder(object.get());
	linkBefore(object.get(), newSuccessor.get());
	// The re-links store each object whose stored successor changed, the moved
	// one included.
	syncNextId(oldBefore);
	syncNextId(object.get());
	syncNextId(storedBefore(object.get()));
	notifyMoved(object.get());
	return reply;
}

// --- object commands ---

// Object commands: no OBJ_ID: ERR_MISSING_ID "missing id"; unknown: ERR_NOT_FOUND "";
// else doCmd(object, command, request).
zt::message AMsgMap::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (!request.has(zt::OBJ_ID))
		return zt::errorMsg(zt::ERR_MISSING_ID, "missing id");
	BaseObject* object = find(request.get<uint32_t>(zt::OBJ_ID));
	if (!object)
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	ref<BaseObject> hold(object);
	return doCmd(object, command, request);
}
