// The server services the object maps call, as small interfaces: the change
// log, notes removal, undo recording, the undo queue size, the shared id
// allocator, the map directory, the row store, the outage history, the SNMP
// table refresher, and the monitoring engine's reach: its hooks (bus
// requests, outage rows, SNMP reads, random source), the notifier, the
// function probe evaluator and the datagram traffic counters. One MapServices object holds them; the map catalogue owns the server's and hands it to each map, and
// tests build their own. A member left unset makes its calls take a harmless
// default, so maps work alone. The services are not owned.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/base_object.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/allocator.h"
#include "platform/courier/message.h"

class AMsgMap;
class FunctionProbeEvaluator;
class MonitorHooks;
class SnmpRefreshService;
class StatusNotifier;
class TrafficCounters;

// "changed", "added", "removed", "moved" for CMD_SETOBJ (and CMD_SET),
// CMD_ADDOBJ, CMD_REMOVEOBJ, CMD_MOVEOBJ; "operated" for any other command.
const char* changeVerb(uint32_t command);

class ChangeLog {
public:
	virtual ~ChangeLog() = default;
	virtual void write(const AMsgMap& map, const BaseObject& object, uint32_t command) = 0;
};

class NoteRemover {
public:
	virtual ~NoteRemover() = default;
	// Removes every Note whose objID is objectId; none: nothing.
	virtual void removeForObject(uint32_t objectId) = 0;
};

// The root map's undo state (undo.h) implements it.
class UndoRecorder {
public:
	virtual ~UndoRecorder() = default;
	// Opens a record for a command (mapId: the map's type number) unless one
	// is open or none is asked. True when this call opened it: only then does
	// the command end it with endUndo; a command that joined one leaves it.
	virtual bool beginUndo(uint32_t mapId, const zt::message& request) = 0;
	// Puts command, addressed [103, mapId], at the front of the open record; dropped with none open.
	virtual void recordUndo(uint32_t mapId, zt::message command) = 0;
	// Files the record if the command opened it.
	virtual void endUndo() = 0;
};

constexpr uint32_t kDefaultUndoQueueSize = 20;
// Steps undo keeps at most, whatever the configuration says: each step holds
// what it changed (a removed map's objects, names of kilobytes), and the
// router's few hundred MiB cannot hold an unbounded history. A thousand steps
// is a long working day of edits.
constexpr uint32_t kMaxUndoQueueSize = 1000;

class ServerSettings {
public:
	virtual ~ServerSettings() = default;
	// History Action records kept, undo and redo together.
	virtual uint32_t undoQueueSize() const = 0;
};

constexpr uint32_t kFirstSharedId = 10000;
constexpr uint32_t kLastSharedId = 0xfffffffe;

class MapDirectory {
public:
	virtual ~MapDirectory() = default;
	// The map registered under a type number; none when there is no such map.
	virtual AMsgMap* findMap(uint32_t number) = 0;
};

// The outage history of the services (the outage handler).
class OutageKeeper {
public:
	virtual ~OutageKeeper() = default;
	// Drops what is kept in memory about the service's open outage.
	virtual void forgetService(uint32_t serviceId) = 0;
};

struct MapServices {
	ChangeLog* changeLog = nullptr;
	NoteRemover* noteRemover = nullptr;
	UndoRecorder* undoRecorder = nullptr;
	ServerSettings* settings = nullptr;
	zt::Allocator* sharedIds = nullptr;
	MapDirectory* directory = nullptr;
	ObjectRowStore* rows = nullptr;
	OutageKeeper* outages = nullptr;
	SnmpRefreshService* snmpRefresher = nullptr;  // serves the SNMP-table maps' refresh command
	// What the monitoring engine asks of the server (server/monitor/monitor_hooks.h).
	MonitorHooks* monitor = nullptr;
	// The Notifications map's notifier and the Functions map's evaluator,
	// each set by its map between its start and its stop.
	StatusNotifier* notifier = nullptr;
	FunctionProbeEvaluator* functions = nullptr;
	// The server's datagram counters (server/syslog/traffic_counters.h); none:
	// its sockets count nothing and its sampler reads no traffic.
	TrafficCounters* traffic = nullptr;

	// One change-log line; default "<type name> <object name> <verb>" on the stream with topics {69, 1}.
	void logObjectChange(const AMsgMap& map, const BaseObject& object, uint32_t command) const;
	// Default: nothing.
	void removeNotesForObject(uint32_t objectId) const;
	// Default for all three: nothing (no undo; beginUndo opens nothing).
	bool beginUndo(uint32_t mapId, const zt::message& request) const;
	void recordUndo(uint32_t mapId, zt::message command) const;
	void endUndo() const;
	// Default: kDefaultUndoQueueSize.
	uint32_t undoQueueSize() const;
	// The allocator the typed maps draw from; default one process-wide over kFirstSharedId..kLastSharedId.
	zt::Allocator& sharedIdAllocator() const;
	// Default: the handler of that number on the process's looper, when it is a map.
	AMsgMap* findMap(uint32_t number) const;
	// Default: a store that discards rows.
	ObjectRowStore& rowStore() const;
	// Default: nothing.
	void forgetServiceOutages(uint32_t serviceId) const;
};

// The services of a map handed none: nothing set, every call takes its default.
MapServices& standaloneMapServices();
