// The install points of the server services the maps call, and what each call
// does when nothing is installed (tests, tools, maps used alone). Everything
// here runs on the main thread, so the install points are plain pointers.
#include "common/msgmap/map_services.h"

#include "base/object/interface.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"

namespace {

ChangeLog* installedChangeLog = nullptr;
NoteRemover* installedNoteRemover = nullptr;
UndoRecorder* installedUndoRecorder = nullptr;
ServerSettings* installedSettings = nullptr;
zt::Allocator* installedAllocator = nullptr;
MapDirectory* installedDirectory = nullptr;

// Topics of the change log stream.
const std::vector<uint32_t> kChangeLogTopics = {69, 1};

}  // namespace

// --- change log ---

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

void setChangeLog(ChangeLog* log) { installedChangeLog = log; }

void logObjectChange(const AMsgMap& map, const BaseObject& object, uint32_t command)
{
	if (installedChangeLog) {
		installedChangeLog->write(map, object, command);
		return;
	}
	// A map made without a type still names what changed.
	std::string typeName = map.type;
	if (typeName.empty())
		if (const ObjectInterface* iface = object.getInterface())
			typeName = iface->name();
	zt::logLine(kChangeLogTopics, typeName + " " + object.name + " " + changeVerb(command));
}

// --- notes ---

void setNoteRemover(NoteRemover* remover) { installedNoteRemover = remover; }

void removeNotesForObject(uint32_t objectId)
{
	if (installedNoteRemover)
		installedNoteRemover->removeForObject(objectId);
}

// --- undo recording ---

void setUndoRecorder(UndoRecorder* recorder) { installedUndoRecorder = recorder; }
UndoRecorder* undoRecorder() { return installedUndoRecorder; }

void beginUndo(uint32_t mapId, const zt::message& request)
{
	if (installedUndoRecorder)
		installedUndoRecorder->beginUndo(mapId, request);
}

void recordUndo(uint32_t mapId, zt::message command)
{
	if (installedUndoRecorder)
		installedUndoRecorder->recordUndo(mapId, std::move(command));
}

void endUndo()
{
	if (installedUndoRecorder)
		installedUndoRecorder->endUndo();
}

// --- configuration ---

void setServerSettings(ServerSettings* settings) { installedSettings = settings; }

uint32_t undoQueueSize() { return installedSettings ? installedSettings->undoQueueSize() : kDefaultUndoQueueSize; }

// --- ids ---

void setSharedIdAllocator(zt::Allocator* allocator) { installedAllocator = allocator; }

zt::Allocator& sharedIdAllocator()
{
	if (installedAllocator)
		return *installedAllocator;
	static zt::Allocator processWide(kFirstSharedId, kLastSharedId);
	return processWide;
}

// --- map directory ---

void setMapDirectory(MapDirectory* directory) { installedDirectory = directory; }

AMsgMap* findMap(uint32_t number)
{
	if (installedDirectory)
		return installedDirectory->findMap(number);
	zt::Looper* looper = zt::getLooper();
	if (!looper)
		return nullptr;
	return dynamic_cast<AMsgMap*>(looper->findHandler(number));
}
