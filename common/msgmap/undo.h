// Undo records: while a client command runs, each map records the inverse of
// what it does into the open record; when the command ends the record is filed
// in the History Actions map under a short summary ("Device changed"). The
// root map's undo, redo and batch commands (server) replay and file records.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "base/schema/config_types.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/typed_map.h"

// One "History Action": a filed change with the commands that reverse it.
// The name (sys-name) is the summary. Not stored: records live in memory only.
// status (0: can be undone, on the undo list; 1: undone, on the redo list) and
// time (seconds since 1970: filed or last replayed) come from the schema.
class HistoryActionWork : public HistoryAction {
public:
	// The inverse commands, newest first (the replay order), each addressed
	// [103, its map's type number], while the record is open. A filed record
	// holds them packed instead (pack), as the flattened bytes they are.
	std::list<zt::message> commands;

	// Moves commands into the packed form; commands is left empty.
	void pack();
	// The commands of either form, in replay order.
	std::list<zt::message> commandList() const;
	// Bytes the packed commands hold.
	size_t packedBytes() const { return packed_.size(); }

	// id, name, nextId, status, time and a copy of every command.
	void copyFrom(const BaseObject& other) override;

	// A new record (status 0, time 0, no commands) named by the summary of request sent to map mapId.
	static HistoryActionWork* initFromRequest(const zt::message& request, uint32_t mapId, const MapServices& maps);
	// "<type> <verb>" for one change ("Device changed"), "<n> <type>s <verb>" for a batch.
	static std::string summary(const zt::message& request, uint32_t mapId, const MapServices& maps);

private:
	std::string packed_;  // each command as its length (u32, little-endian) and its flattened bytes
};

// What the undo and redo steps together hold at most by default, in bytes of
// their packed commands: an undone action's record holds every object it
// brings back, and a few large actions would otherwise take the heap.
constexpr size_t kDefaultBytesOfHistory = 64 * 1024 * 1024;

// The root map's batch-action command, whose items are the commands of a batch.
constexpr uint32_t HANDLERS_CMD_ACTION = 14;

// The History Actions map: ordered, records no undo, writes no log line,
// removes no notes. It files closed records and keeps the undo and redo lists.
class HistoryActions : public TypedMsgMap<HistoryActionWork> {
public:
	HistoryActions();

	// Files a closed record on the undo list (packed), within undoQueueSize()
	// and the byte budget, and empties the redo list.
	void addUndo(HistoryActionWork* record);
	// Drops the steps furthest from now (the oldest undo step, then the first
	// undone) while undo and redo together hold more than the budget; each
	// dropped step is logged.
	void keepWithinBudget();
	// Bytes the packed commands of both lists hold.
	size_t heldBytes() const;
	// The budget of the process (the program's --undo-bytes).
	static size_t processBytesOfHistory();
	static void setProcessBytesOfHistory(size_t bytes);

	// Oldest first.
	std::deque<ref<HistoryActionWork>>& undoList() { return undo_; }
	std::deque<ref<HistoryActionWork>>& redoList() { return redo_; }

private:
	std::deque<ref<HistoryActionWork>> undo_;
	std::deque<ref<HistoryActionWork>> redo_;
};

// The root map's undo state: the open record and who opened it. The map
// catalogue (or a test) hands it to the maps as their UndoRecorder.
class UndoState : public UndoRecorder {
public:
	// Files closed records into history (borrowed; none: records are dropped).
	explicit UndoState(HistoryActions* history = nullptr) : history_(history) {}

	// Opens a record for the command unless one is open or the request asks
	// for none; true when it did.
	bool beginUndo(uint32_t mapId, const zt::message& request) override;
	// SYS_TO = [103, mapId]; at the front of the open record, or dropped.
	void recordUndo(uint32_t mapId, zt::message command) override;
	// Files and closes the record when the command opened it.
	void endUndo() override;

	// Opens record for the root's undo, redo or batch: the maps' endUndo leaves it open.
	void openRecord(HistoryActionWork* record);
	// Closes the open record without filing it; returns it.
	ref<HistoryActionWork> takeRecord();

	HistoryActionWork* openRecordNow() const { return open_.get(); }
	bool openedByCommand() const { return openedByCommand_; }
	void setHistory(HistoryActions* history) { history_ = history; }
	// Where the records' summaries look up maps (default: standaloneMapServices()).
	void setServices(const MapServices& services) { services_ = &services; }

private:
	HistoryActions* history_;
	const MapServices* services_ = &standaloneMapServices();
	ref<HistoryActionWork> open_;
	bool openedByCommand_ = false;
};
