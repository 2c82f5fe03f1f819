// Handlers, the root map ("Root" at [103, 1]): its objects are the server's
// maps, each registered on the looper under its type number. It also holds the
// undo state the maps record into and the batch numbers of the root's batches.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "common/msgmap/typed_map.h"
#include "common/msgmap/undo.h"

namespace zt {
class Looper;
}

// Root commands (undo, redo, batches, paste; all need bit 128).
constexpr uint32_t HANDLERS_CMD_UNDO = 10;
constexpr uint32_t HANDLERS_CMD_REDO = 11;
constexpr uint32_t HANDLERS_CMD_BEGIN_BATCH = 15;
constexpr uint32_t HANDLERS_CMD_END_BATCH = 16;

// Ids of the root's own objects, and its batch numbers.
constexpr uint32_t kFirstRootId = 1000;
constexpr uint32_t kLastRootId = 9999;
constexpr uint32_t kFirstBatchNumber = 1;
constexpr uint32_t kLastBatchNumber = 1000;

// The Server Configurations map is registered but not loaded with the others.
constexpr uint32_t kServerConfigurationType = 3;

// One open batch of the root: who opened it and what it queued, oldest first.
struct Batch {
	zt::Path owner;
	std::list<zt::message> queued;
	bool pendingTransfer = false;
};

class Handlers : public TypedMsgMap<AMsgMap> {
public:
	// Maps added later are put on looper (none: on no looper).
	explicit Handlers(zt::Looper* looper = nullptr);

	// The root is no row of the database; it records no undo, writes no log line, removes no notes.
	bool isStored() const override { return false; }

	// Registers a map under its type number, here and on the looper (the root passes itself first).
	void addHandler(AMsgMap* map);
	// The registered maps in registration order, the root first, without the Server Configurations map.
	const std::vector<ref<AMsgMap>>& maps() const { return maps_; }
	// Drops the list (one reference to each map).
	void clearMaps() { maps_.clear(); }

	// Files closed undo records into history (none: drops them).
	void setHistory(HistoryActions* history);
	UndoState& undoState() { return undo_; }

	zt::Allocator& batchNumbers() { return batchNumbers_; }
	std::map<uint32_t, Batch>& batches() { return batches_; }

private:
	zt::Looper* mapLooper_;
	std::vector<ref<AMsgMap>> maps_;
	UndoState undo_;
	zt::Allocator batchNumbers_{kFirstBatchNumber, kLastBatchNumber};
	std::map<uint32_t, Batch> batches_;
};
