// Test doubles for the object maps' own tests: a map over a real schema type
// whose hooks record their calls and answer as told, recording stand-ins of
// the server services (undo, notes, change log) and a fixture that hands
// them out with a fresh shared id range and an in-memory row store.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace maptest {

// "name" of an object, "-" for none: how the hook records read.
inline std::string shownName(const BaseObject* object) { return object ? object->name : "-"; }

// A map of T whose hooks append "<hook> <object> <successor...>" to calls and
// answer with `answer` (empty: accept). Its flags are plain members.
template <class T>
class ProbeMap : public AMsgMap {
public:
	explicit ProbeMap(uint32_t number, bool isOrdered = false)
	{
		id = number;
		ordered = isOrdered;
		ref<T> probe(new T);
		type = probe->getInterface()->name();
		name = type + "s";
	}

	BaseObject* newObject() override { return new T; }
	T* find(uint32_t objectId) const override { return static_cast<T*>(AMap::find(objectId)); }

	bool logsChanges() const override { return logs; }
	bool hasNotes() const override { return notes; }
	bool isPersistent() const override { return persistent; }

	zt::message doAdd(BaseObject* object, BaseObject* successor) override
	{
		return hook("add " + shownName(object) + " " + shownName(successor));
	}
	zt::message doSet(BaseObject* savedCopy, BaseObject* object, BaseObject* successor) override
	{
		return hook("set " + shownName(savedCopy) + "->" + shownName(object) + " " + shownName(successor));
	}
	zt::message doRemove(BaseObject* object, BaseObject* successor) override
	{
		return hook("remove " + shownName(object) + " " + shownName(successor));
	}
	zt::message doMove(BaseObject* object, BaseObject* oldSuccessor, BaseObject* newSuccessor) override
	{
		return hook("move " + shownName(object) + " " + shownName(oldSuccessor) + " " + shownName(newSuccessor));
	}
	zt::message doCmd(BaseObject* object, uint32_t command, const zt::message&) override
	{
		return hook("cmd " + shownName(object) + " " + std::to_string(command));
	}
	void afterAdd(BaseObject* object) override { calls.push_back("afterAdd " + shownName(object)); }
	void afterRemove(BaseObject* object) override { calls.push_back("afterRemove " + shownName(object)); }

	// Puts a new T named name into the map with the server's add.
	T* put(const std::string& objectName)
	{
		ref<T> object(new T);
		object->name = objectName;
		add(object.get());
		return object.get();
	}
	// The names in map order.
	std::vector<std::string> names() const
	{
		std::vector<std::string> out;
		for (BaseObject* o = next(nullptr); o; o = next(o))
			out.push_back(o->name);
		return out;
	}

	bool logs = true;
	bool notes = true;
	bool persistent = true;
	zt::message answer;
	std::vector<std::string> calls;
	// Runs inside every decision hook (doAdd .. doCmd), before it answers.
	std::function<void()> during;

private:
	zt::message hook(std::string call)
	{
		calls.push_back(std::move(call));
		if (during)
			during();
		return answer;
	}
};

// A Device Type whose isStored is a switch, for ordered maps that mix stored
// and runtime-only objects.
class SwitchedDeviceType : public DeviceType {
public:
	bool isStored() const override { return stored; }
	bool stored = true;
};

class RecordingUndo : public UndoRecorder {
public:
	// Each command opens a record of its own here.
	bool beginUndo(uint32_t mapId, const zt::message&) override
	{
		events.push_back("begin " + std::to_string(mapId));
		return true;
	}
	void recordUndo(uint32_t mapId, zt::message command) override
	{
		events.push_back("record " + std::to_string(mapId));
		recorded.push_back(std::move(command));
	}
	void endUndo() override { events.push_back("end"); }
	std::vector<std::string> events;
	std::vector<zt::message> recorded;
};

class RecordingNotes : public NoteRemover {
public:
	void removeForObject(uint32_t objectId) override { removed.push_back(objectId); }
	std::vector<uint32_t> removed;
};

class RecordingChangeLog : public ChangeLog {
public:
	void write(const AMsgMap& map, const BaseObject& object, uint32_t command) override
	{
		lines.push_back(map.type + " " + object.name + " " + changeVerb(command));
	}
	std::vector<std::string> lines;
};

// The registry, a manual clock, a fresh shared id range (so ids start at
// 10000 in every test) and the recording services, which the test hands to
// each map it makes. The undo recorder is given on request: without one the
// maps build no inverse commands.
class MapTest : public ::testing::Test {
protected:
	void recordUndo() { mapServices.undoRecorder = &undo; }
	// The map, handed this fixture's services.
	template <class M>
	M* served(M* map)
	{
		map->setServices(mapServices);
		return map;
	}

	Common common;
	zt::ManualClock clock;
	zt::Allocator sharedIds{kFirstSharedId, kLastSharedId};
	MemoryRowStore rows;
	RecordingNotes noteRemover;
	RecordingChangeLog changeLog;
	RecordingUndo undo;
	MapServices mapServices{
		.changeLog = &changeLog, .noteRemover = &noteRemover, .sharedIds = &sharedIds, .rows = &rows};
};

// A request of command with the fields of extra.
inline zt::message request(uint32_t command, const zt::message& extra = {})
{
	zt::message m = extra;
	m.insert(zt::SYS_COMMAND, command);
	return m;
}

// The ids of a get-all reply's items, in order.
inline std::vector<uint32_t> itemIds(const zt::message& reply)
{
	std::vector<uint32_t> ids;
	for (const zt::message& item : reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		ids.push_back(item.get<uint32_t>(zt::OBJ_ID));
	return ids;
}

}  // namespace maptest
