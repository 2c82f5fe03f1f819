// The server services the object maps call, as small interfaces: the change
// log, notes removal, undo recording, the undo queue size, the shared id
// allocator and the map directory. The server installs its implementations;
// with none installed each call falls back to a harmless default, so maps work
// alone in tests. Install pointers are not owned; install null to restore.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/base_object.h"
#include "platform/courier/allocator.h"
#include "platform/courier/message.h"

class AMsgMap;

// --- change log ---

// "changed", "added", "removed", "moved" for CMD_SETOBJ (and CMD_SET),
// CMD_ADDOBJ, CMD_REMOVEOBJ, CMD_MOVEOBJ; "operated" for any other command.
const char* changeVerb(uint32_t command);

class ChangeLog {
public:
	virtual ~ChangeLog() = default;
	virtual void write(const AMsgMap& map, const BaseObject& object, uint32_t command) = 0;
};
void setChangeLog(ChangeLog* log);
// One change-log line. Default: "<type name> <object name> <verb>" on the log
// stream with topics {69, 1} (type name: the map's element type).
void logObjectChange(const AMsgMap& map, const BaseObject& object, uint32_t command);

// --- notes ---

class NoteRemover {
public:
	virtual ~NoteRemover() = default;
	// Removes every Note whose objID is objectId; none: nothing.
	virtual void removeForObject(uint32_t objectId) = 0;
};
void setNoteRemover(NoteRemover* remover);
// Default: nothing.
void removeNotesForObject(uint32_t objectId);

// --- undo recording (the root map's undo state, undo.h, implements it) ---

class UndoRecorder {
public:
	virtual ~UndoRecorder() = default;
	// Opens a record for a command unless one is open or the request's
	// UNDO_RECORD_KEY is false. mapId: the map's type number.
	virtual void beginUndo(uint32_t mapId, const zt::message& request) = 0;
	// Addresses command to [103, mapId] and puts it at the front of the open
	// record; dropped when no record is open.
	virtual void recordUndo(uint32_t mapId, zt::message command) = 0;
	// Files the record if the command opened it.
	virtual void endUndo() = 0;
};
void setUndoRecorder(UndoRecorder* recorder);
UndoRecorder* undoRecorder();
// Default for all three: nothing (no undo).
void beginUndo(uint32_t mapId, const zt::message& request);
void recordUndo(uint32_t mapId, zt::message command);
void endUndo();

// --- configuration ---

constexpr uint32_t kDefaultUndoQueueSize = 20;

class ServerSettings {
public:
	virtual ~ServerSettings() = default;
	// History Action records kept, undo and redo together.
	virtual uint32_t undoQueueSize() const = 0;
};
void setServerSettings(ServerSettings* settings);
// Default: kDefaultUndoQueueSize.
uint32_t undoQueueSize();

// --- ids ---

constexpr uint32_t kFirstSharedId = 10000;
constexpr uint32_t kLastSharedId = 0xfffffffe;

void setSharedIdAllocator(zt::Allocator* allocator);
// The allocator every typed map draws from (kFirstSharedId..kLastSharedId).
// Default: one process-wide allocator over that range, made on first use.
zt::Allocator& sharedIdAllocator();

// --- map directory ---

class MapDirectory {
public:
	virtual ~MapDirectory() = default;
	// The map registered under a type number; none when there is no such map.
	virtual AMsgMap* findMap(uint32_t number) = 0;
};
void setMapDirectory(MapDirectory* directory);
// Default: the handler of that number on the process's looper, when it is a map.
AMsgMap* findMap(uint32_t number);
