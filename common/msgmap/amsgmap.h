// AMsgMap: the store of one object type and, at once, its handler on the bus
// at [103, type number]. It holds the generic machinery (commands, ids, order
// links, rows, undo steps, notifications); the rules of a type are the hook
// operations that TypedMsgMap<T> and the server's map classes override.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/object/registry.h"
#include "common/msgmap/amap.h"
#include "common/msgmap/map_notifier.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/allocator.h"
#include "platform/courier/handler.h"
#include "platform/courier/runner.h"

// Request key: false means the request records no undo step (default true).
constexpr uint32_t UNDO_RECORD_KEY = 0x1003ea;
// Flattened items per get-all page.
constexpr size_t kGetAllMaxBytes = 16384;

class AMsgMap : public AMap, public zt::Handler {
public:
	// A map drawing ids from ownAllocator (owned, freed with the map), or, when
	// none, from its services' shared allocator.
	// notifyMask 7, nothing pending; the map's class sets type, name, ordered,
	// notifyMask and policies afterwards.
	explicit AMsgMap(std::unique_ptr<zt::Allocator> ownAllocator = nullptr);
	// Drops pending notifications unsent (the notifier goes first), frees an
	// owned allocator; then the AMap part releases what is left.
	~AMsgMap() override;

	// --- the three flags ---
	// A successful client add, set, remove or move writes a change-log line.
	virtual bool logsChanges() const { return true; }
	// Removing an object also removes the Notes attached to it.
	virtual bool hasNotes() const { return true; }
	// Changes of stored objects are recorded as undo steps.
	virtual bool isPersistent() const { return true; }
	// Whether a change of object records an undo step: isPersistent and isStored.
	bool recordsUndo(const BaseObject* object) const { return isPersistent() && object->isStored(); }

	// --- hooks: an empty reply accepts, an error reply (zt::isError) refuses
	// and is sent back to the requester. These defaults accept everything;
	// TypedMsgMap<T> replaces them with refusing defaults. Objects are borrowed. ---
	// A stored object at the end of loading (refusal removes it and its row).
	virtual zt::message doAddFromStore(BaseObject*) { return {}; }
	// An add command: object has its id, is not yet in the map; successor:
	// the object it is to precede, none for the end or an unordered map.
	virtual zt::message doAdd(BaseObject*, BaseObject*) { return {}; }
	// A set: savedCopy holds the old values, object the new ones; successor:
	// the next object (none for the last, and for the single-object set).
	virtual zt::message doSet(BaseObject*, BaseObject*, BaseObject*) { return {}; }
	// A remove command; successor: the next object, none for the last.
	virtual zt::message doRemove(BaseObject*, BaseObject*) { return {}; }
	// A move; newSuccessor none: to the end.
	virtual zt::message doMove(BaseObject*, BaseObject*, BaseObject*) { return {}; }
	// An object command (any command not routed elsewhere) for a found object.
	virtual zt::message doCmd(BaseObject*, uint32_t, const zt::message&) { return {}; }
	// After a client add, once the object is in the map, stored and notified.
	virtual void afterAdd(BaseObject*) {}
	// After a client remove, once the object has left the order (still indexed).
	virtual void afterRemove(BaseObject*) {}

	// --- zt::Handler command operations (amsgmap_commands.cpp) ---
	// Object replies (get, get-all, single get) blank the secret fields for a
	// requester without bit 128 (maySeeSecrets, blankSecrets) before paging.
	// Undo steps use the map's id; a command's record is closed on every path.
	// Oversized rows: an add or set whose object's row would flatten above
	// kMaxRowBytes (rowFits, checked once after the request is loaded and
	// before the hook) is refused, nothing kept, with
	// failedMsg(objectError(map, "object too large to store: <object description>")).
	// id BADID: {OBJ_NEXT_ID = first object or BADID}; unknown id: ERR_NOT_FOUND
	// ""; else the object message with OBJ_FIELD_MASK (default 7, bit 31 honoured).
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	// One page from start (BADID: the first; unknown: ERR_NOT_FOUND ""): at most
	// zt::pageSize(count) objects and kGetAllMaxBytes of flattened items, but always
	// at least one object; OBJ_ITEMS always present, OBJ_CONTINUE = first id
	// not sent when objects remain. Mask OBJ_FIELD_MASK, default 7.
	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	// Add: newObject, load mask 5, OBJ_NEXT_ID ("unknown next id"), id from
	// OBJ_ID or allocated ("id already in use"), row size check, doAdd, then
	// index, log, undo, link, store, notify, {OBJ_ID}, afterAdd.
	zt::message cmdAddObj(const zt::message& request) override;
	// Set by OBJ_ID (unknown: ERR_NOT_FOUND ""): saved copy, load mask 5, row
	// size check, doSet; refusal restores the copy.
	zt::message cmdSetObj(const zt::message& request, uint32_t id) override;
	// Remove by OBJ_ID (unknown: empty reply, nothing happens).
	zt::message cmdRemoveObj(const zt::message& request, uint32_t id) override;
	// Move before OBJ_NEXT_ID (BADID: to the end). Unordered map: failure
	// objectError(map, "cannot move in unordered list"). Unknown id, unknown
	// next id, no OBJ_NEXT_ID at all, or a next id equal to the object's own:
	// empty reply, no hook, no move, no undo, no notification.
	zt::message cmdMoveObj(const zt::message& request, uint32_t id) override;
	// The single object, saved with OBJ_FIELD_MASK (default 5) without bit 31;
	// "no obj" / "more than one obj" failures.
	zt::message cmdGet(const zt::message& request) override;
	// The handler-level set of the single object (as cmdSetObj, successor none).
	zt::message cmdSet(const zt::message& request) override;
	// Object commands: no OBJ_ID: ERR_MISSING_ID ""; unknown: ERR_NOT_FOUND "";
	// else doCmd(object, command, request).
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// {OBJ_ID, object message with mask 5}, or {OBJ_ID, OBJ_REMOVED = 1}.
	// In-process query: secrets are kept.
	zt::message getObject(uint32_t id) override;
	uint32_t objectCount() override { return size(); }

	// --- object type ---
	// A new default object of the map's class, count 0, id BADID; none here
	// (a map without a type refuses adds and sets: objectError(map, "no object type")).
	virtual BaseObject* newObject() { return nullptr; }
	// Copies every field (id and name included) of source into destination.
	virtual void copyObject(BaseObject* destination, const BaseObject* source) { destination->copyFrom(*source); }
	// After loading (defaults of the type, start-up work); nothing here.
	virtual void init() {}
	// At server clean-up, before the map is emptied: break reference cycles.
	virtual void stop() {}

	// --- the server's own changes (amsgmap.cpp) ---
	// Puts an object the server made into the map, without hooks or log line:
	// id from the allocator when BADID, else that id marked; index; ordered:
	// link before the object named by nextId (BADID: end; unknown: fatal check)
	// and re-link the stored object before it; undo {CMD_REMOVEOBJ, id} into the
	// open record; store; notify added. Returns the id.
	uint32_t add(BaseObject* object);
	// The server's own removal, no hooks, never failing: notes, undo {ADDOBJ,
	// mask 5, no OBJ_NEXT_ID}, row deleted, unlinked from the order (re-linking
	// the stored object before it), id freed, notify removed, unlinkObject.
	void removeObj(BaseObject* object);
	// Writes the object's row when isStored: SYS_TO [map id], fields with
	// MASK_STORE, ordered: OBJ_NEXT_ID = storedAfter's id or BADID. BADID id is
	// a fatal check. A row above kMaxRowBytes is not written: one log line
	// "<map>: row too large <object> <bytes>", false.
	bool storeObj(BaseObject* object);
	// The row storeObj writes (without the isStored test).
	zt::message storedRow(const BaseObject* object) const;
	// Flattens row once and writes it as object's row; above kMaxRowBytes it
	// is not written: one log line "<map>: row too large <object> <bytes>", false.
	bool writeRow(const BaseObject* object, const zt::message& row);
	// Whether object's row would fit the store (flattened <= kMaxRowBytes).
	bool rowFits(const BaseObject* object) const;
	// Ordered maps: sets object's nextId to storedAfter's id (or BADID) and
	// stores it when that changed. None: nothing.
	void syncNextId(BaseObject* object);

	// --- messages (amsgmap.cpp) ---
	// save(mask) and, in an ordered map, OBJ_NEXT_ID = the very next object's
	// id or BADID (it replaces a saved sys-nextID: one OBJ_NEXT_ID, the
	// client-facing one).
	zt::message objectMessage(BaseObject* object, uint32_t mask) const;
	void insertNextId(zt::message& m, const BaseObject* object) const;
	// The allocator the map draws its ids from.
	zt::Allocator& allocator() { return ownAllocator_ ? *ownAllocator_ : services_->sharedIdAllocator(); }
	// The services the map calls; standaloneMapServices() until it is handed
	// its own, which must outlive the map or be replaced first.
	MapServices& services() const { return *services_; }
	void setServices(MapServices& services) { services_ = &services; }

	// --- change tracking and notification (amsgmap_notify.cpp) ---
	// Reports an in-place change: BADID object: ignored, -1. Else store first
	// when store is set, then notifyChanged; 0.
	int objectChanged(BaseObject* object, bool store);
	// With subscribers: queue save(notifyMask) + OBJ_NEXT_ID; listeners
	// LISTEN_ADDED; observers (removed false).
	void notifyAdded(BaseObject* object);
	// As notifyAdded with LISTEN_CHANGED; the item is queued only when the
	// object is in a map and holds more than OBJ_ID. Listeners and observers
	// are told even for a BADID object.
	void notifyChanged(BaseObject* object);
	// With subscribers: queue {OBJ_ID, OBJ_REMOVED = 1}; LISTEN_REMOVED;
	// observers (removed true). Called before the object leaves the index.
	void notifyRemoved(BaseObject* object);
	// The move item {OBJ_ID, OBJ_NEXT_ID} when subscribed, LISTEN_CHANGED,
	// observers (removed false).
	void notifyMoved(BaseObject* object);
	// The listener walk with event and object.
	void fireListeners(uint32_t event, BaseObject* object) { fireListenerList(event, object); }
	// The pending notifications, subscriber bits and observers.
	MapNotifier& notifier() { return notifier_; }
	const MapNotifier& notifier() const { return notifier_; }

	// --- secrets (amsgmap_notify.cpp) ---
	// Whether a request's sender may read password fields: its bits
	// (zt::senderBits) share bit 128.
	static bool maySeeSecrets(const zt::message& request);
	// Empties, in an object message of this map's type, the values of the
	// properties marked secret (strings become "", raw bytes empty).
	void blankSecrets(zt::message& objectMessage) const;
	// Keeps the subscribe request's bits (zt::senderBits) as the
	// subscriber's bits; a repeated subscribe replaces them.
	void listenerAdded(const zt::Path& subscriber, const zt::message& request) override;
	void listenerRemoved(const zt::Path& subscriber) override;

	// --- loading from the store (amsgmap_load.cpp) ---
	// Puts a stored object into the map: BADID: "load error: load with badid";
	// id taken: "<map>: load obj: id already in use <object>"; both false, the
	// object stays out. Else allocate(id), index, notify added (not linked into
	// the order: loadAll does that); true.
	bool loadObj(BaseObject* object);
	// loadObj, then, only when it took the object and the object isStored, its
	// row with SYS_TO [map id], MASK_STORE fields and its nextId unchanged.
	bool loadAndStore(BaseObject* object);
	// One stored row: newObject, load with MASK_STORE, loadObj when the loaded
	// id equals rowId. False when the map has no type, the ids differ or
	// loadObj refused.
	bool loadRow(uint32_t rowId, const zt::message& row);
	// Finishes loading: ordered maps rebuild the order from the nextId chain
	// (broken links and duplicates appended at the end and re-linked, the last
	// object re-linked too), then init, then doAddFromStore for every stored
	// object in next order; a refusal logs "<map>: doAddFromStore failed
	// <object>: <text>" and removes the object with removeObj.
	void loadAll();

	// --- undo commands of this map's changes (undo.cpp) ---
	// {SYS_COMMAND CMD_SETOBJ, fields mask 5, OBJ_NEXT_ID in an ordered map}
	zt::message undoSetCommand(BaseObject* object) const;
	// {SYS_COMMAND CMD_ADDOBJ, fields mask 5, OBJ_NEXT_ID when withNextId and ordered}
	zt::message undoAddCommand(BaseObject* object, bool withNextId) const;
	// {SYS_COMMAND CMD_REMOVEOBJ, OBJ_ID id}
	static zt::message undoRemoveCommand(uint32_t id);
	// {SYS_COMMAND CMD_MOVEOBJ, OBJ_ID, OBJ_NEXT_ID = oldSuccessor or BADID}
	static zt::message undoMoveCommand(const BaseObject* object, const BaseObject* oldSuccessor);

	// Field mask of notification items: MASK_READ, or MASK_READ | MASK_DELTA
	// for change-only notification.
	uint32_t notifyMask = MASK_READ;

private:
	MapServices* services_;
	std::unique_ptr<zt::Allocator> ownAllocator_;
	MapNotifier notifier_;
};
