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
	// A map drawing ids from ownAllocator (owned), or from its services' shared allocator when none.
	explicit AMsgMap(std::unique_ptr<zt::Allocator> ownAllocator = nullptr);
	// Drops pending notifications unsent (the notifier goes first) and frees an owned allocator.
	~AMsgMap() override;

	// --- the three flags ---
	// A successful client add, set, remove or move writes a change-log line.
	virtual bool logsChanges() const { return true; }
	// Removing an object also removes the Notes attached to it.
	virtual bool hasNotes() const { return true; }
	// Changes of stored objects are recorded as undo steps.
	virtual bool isPersistent() const { return true; }
	// How the change log names object: its own name, else "#<id>" (links,
	// elements). A map whose objects have a name made of others overrides it.
	virtual std::string logName(const BaseObject& object) const;
	// Whether a change of object records an undo step: isPersistent and isStored.
	bool recordsUndo(const BaseObject* object) const { return isPersistent() && object->isStored(); }

	// --- hooks: an empty reply accepts, an error reply (zt::isError) refuses and goes back to the requester.
	// These defaults accept everything; TypedMsgMap<T> answers by its rules. Objects are borrowed. ---
	// A stored object at the end of loading (refusal removes it and its row).
	virtual zt::message doAddFromStore(BaseObject*) { return {}; }
	// An add command: object (id set, not yet in the map) is to precede successor (none: the end).
	virtual zt::message doAdd(BaseObject*, BaseObject*) { return {}; }
	// A set: savedCopy holds the old values, object the new; successor: the next object or none.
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
	// Refuses a command whose own arguments are missing or of the wrong kind
	// (command_arguments.h), then dispatches it.
	zt::message handleCmd(const zt::message& request) override;
	// One object by id, or the first id for BADID.
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	// One page of objects from start, within zt::pageSize(count) objects and kGetAllMaxBytes.
	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	// A client add: loaded, checked, decided by doAdd, then kept, stored and reported.
	zt::message cmdAddObj(const zt::message& request) override;
	// A client set by OBJ_ID, decided by doSet; a refusal restores the saved copy.
	zt::message cmdSetObj(const zt::message& request, uint32_t id) override;
	// Remove by OBJ_ID (unknown: empty reply, nothing happens).
	zt::message cmdRemoveObj(const zt::message& request, uint32_t id) override;
	// A client move before OBJ_NEXT_ID (BADID: to the end), decided by doMove.
	zt::message cmdMoveObj(const zt::message& request, uint32_t id) override;
	// The map's single object, with OBJ_FIELD_MASK (default 5).
	zt::message cmdGet(const zt::message& request) override;
	// The handler-level set of the single object (as cmdSetObj, successor none).
	zt::message cmdSet(const zt::message& request) override;
	// An object command for the object OBJ_ID names, decided by doCmd.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// One object for a caller in the process, secrets kept; a removed mark when it is gone.
	zt::message getObject(uint32_t id) override;
	uint32_t objectCount() override { return size(); }

	// --- object type ---
	// A new default object (count 0, id BADID); none here, so a map without a type refuses adds and sets.
	virtual BaseObject* newObject() { return nullptr; }
	// Copies every field (id and name included) of source into destination.
	virtual void copyObject(BaseObject* destination, const BaseObject* source) { destination->copyFrom(*source); }
	// After loading (defaults of the type, start-up work); nothing here.
	virtual void init() {}
	// At server clean-up, before the map is emptied: break reference cycles.
	virtual void stop() {}

	// --- the server's own changes (amsgmap.cpp) ---
	// Puts an object the server made into the map, without hooks or log line; its id.
	uint32_t add(BaseObject* object);
	// The server's own removal of an object: no hooks, never failing.
	void removeObj(BaseObject* object);
	// The change-log line of a removal ("Device router1 removed") when the map
	// writes change logs: the remove command's, and the one a removal that a
	// client's command took along writes before its removeObj.
	void logRemoved(const BaseObject& object) const;
	// Writes the object's row when it isStored; false when the row is too large to write.
	bool storeObj(BaseObject* object);
	// The row storeObj writes (without the isStored test).
	zt::message storedRow(const BaseObject* object) const;
	// Writes row as object's row, flattened once; false when it is too large to write.
	bool writeRow(const BaseObject* object, const zt::message& row);
	// Whether object's row would fit the store (flattened <= kMaxRowBytes).
	bool rowFits(const BaseObject* object) const;
	// Ordered maps: stores object again when the id of its stored successor changed.
	void syncNextId(BaseObject* object);

	// --- messages (amsgmap.cpp) ---
	// The object saved with mask and, in an ordered map, the client-facing OBJ_NEXT_ID.
	zt::message objectMessage(BaseObject* object, uint32_t mask) const;
	void insertNextId(zt::message& m, const BaseObject* object) const;
	// Appends object's message with mask, the fields keyed in blankKeys
	// blanked, to items when its flattened size is at most room, written in
	// place; that size either way. The same bytes as objectMessage with
	// blankFieldKeys, appended with FlatMessages::appendWithin.
	size_t appendObjectWithin(zt::FlatMessages& items, const BaseObject* object, uint32_t mask,
		const std::vector<uint32_t>& blankKeys, size_t room) const;
	// The allocator the map draws its ids from.
	zt::Allocator& allocator() { return ownAllocator_ ? *ownAllocator_ : services_->sharedIdAllocator(); }
	// The services the map calls (standalone until handed others, which must outlive it).
	MapServices& services() const { return *services_; }
	void setServices(MapServices& services) { services_ = &services; }

	// --- change tracking and notification (amsgmap_notify.cpp) ---
	// Reports an in-place change, stored first when store is set; -1 for a BADID object.
	int objectChanged(BaseObject* object, bool store);
	// Tells subscribers, listeners and observers of an added object.
	void notifyAdded(BaseObject* object);
	// Tells subscribers, listeners and observers of a changed object.
	void notifyChanged(BaseObject* object);
	// Tells subscribers, listeners and observers of an object that is leaving the index.
	void notifyRemoved(BaseObject* object);
	// Tells subscribers, listeners and observers of a moved object.
	void notifyMoved(BaseObject* object);
	// The listener walk with event and object.
	void fireListeners(uint32_t event, BaseObject* object) { fireListenerList(event, object); }
	// The pending notifications, subscriber bits and observers.
	MapNotifier& notifier() { return notifier_; }
	const MapNotifier& notifier() const { return notifier_; }

	// --- secrets (amsgmap_notify.cpp) ---
	// Whether a request's sender may read password fields: its bits (zt::senderBits) share 128.
	static bool maySeeSecrets(const zt::message& request);
	// Empties the values of the secret properties in an object message of this map's type.
	void blankSecrets(zt::message& objectMessage) const;
	// Keeps the subscribe request's bits as the subscriber's; a repeated subscribe replaces them.
	void listenerAdded(const zt::Path& subscriber, const zt::message& request) override;
	void listenerRemoved(const zt::Path& subscriber) override;

	// --- loading from the store (amsgmap_load.cpp) ---
	// Puts a stored object into the index, not yet into the order; false when its id is BADID or taken.
	bool loadObj(BaseObject* object);
	// loadObj, then the row of a stored object it took written as it is.
	bool loadAndStore(BaseObject* object);
	// One stored row into the map; false when the map has no type, the ids differ or loadObj refused.
	bool loadRow(uint32_t rowId, const zt::message& row);
	// Finishes loading: the order rebuilt, init, then doAddFromStore for every stored object.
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

	// Field mask of notification items: MASK_READ, or kDeltaNotifyMask for change-only ones.
	uint32_t notifyMask = MASK_READ;

private:
	MapServices* services_;
	std::unique_ptr<zt::Allocator> ownAllocator_;
	MapNotifier notifier_;
};
