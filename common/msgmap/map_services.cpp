// What each map service does, and its default when none is given. Everything
// here runs on the main thread.
#include "common/msgmap/map_services.h"

#include "base/object/interface.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"

namespace {

// Topics of the change log stream.
const std::vector<uint32_t> kChangeLogTopics = {69, 1};

}  // namespace

const char* changeVerb(uint32_t command)
{
	switch (command) {
	case zt::CMD_SETOBJ:
	case zt::CMD_SET:  // the single-object set is a change of that object
		return "changed";
	case zt::CMD_ADDOBJ:
		return "added";
	case zt::CMD_REMOVEOBJ:
		return "removed";
	case zt::CMD_MOVEOBJ:
		return "moved";
	default:
		return "operated";
	}
}

// One change-log line. Default: "<type name> <object name> <verb>" (the
// name as the map's logName gives it) on the
// log stream with topics {69, 1} (type name: the map's element type).
void MapServices::logObjectChange(const AMsgMap& map, const BaseObject& object, uint32_t command) const
{
	if (changeLog) {
		changeLog->write(map, object, command);
		return;
	}
	// A map made without a type still names what changed.
	std::string typeName = map.type;
	if (typeName.empty())
		if (const ObjectInterface* iface = object.getInterface())
			typeName = iface->name();
	zt::logInfo(kChangeLogTopics, typeName + " " + map.logName(object) + " " + changeVerb(command));
}

void MapServices::removeNotesForObject(uint32_t objectId) const
{
	if (noteRemover)
		noteRemover->removeForObject(objectId);
}

bool MapServices::beginUndo(uint32_t mapId, const zt::message& request) const
{
	return undoRecorder && undoRecorder->beginUndo(mapId, request);
}

void MapServices::recordUndo(uint32_t mapId, zt::message command) const
{
	if (undoRecorder)
		undoRecorder->recordUndo(mapId, std::move(command));
}

void MapServices::endUndo() const
{
	if (undoRecorder)
		undoRecorder->endUndo();
}

uint32_t MapServices::undoQueueSize() const { return settings ? settings->undoQueueSize() : kDefaultUndoQueueSize; }

zt::Allocator& MapServices::sharedIdAllocator() const
{
	if (sharedIds)
		return *sharedIds;
	static zt::Allocator processWide(kFirstSharedId, kLastSharedId);
	return processWide;
}

AMsgMap* MapServices::findMap(uint32_t number) const
{
	if (directory)
		return directory->findMap(number);
	zt::Looper* looper = zt::getLooper();
	if (!looper)
		return nullptr;
	return dynamic_cast<AMsgMap*>(looper->findHandler(number));
}

ObjectRowStore& MapServices::rowStore() const
{
	class Discarding : public ObjectRowStore {
		void writeRow(uint32_t, std::string) override {}
		void deleteRow(uint32_t) override {}
	};
	static Discarding discarding;
	return rows ? *rows : discarding;
}

void MapServices::forgetServiceOutages(uint32_t serviceId) const
{
	if (outages)
		outages->forgetService(serviceId);
}

MapServices& standaloneMapServices()
{
	static MapServices none;
	return none;
}
