// The root map: registration of the maps, and the undo state it holds.
#include "common/maps/handlers.h"

#include "base/object/check.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"

Handlers::Handlers(zt::Looper* looper)
	: TypedMsgMap<AMsgMap>({.logsChanges = false, .hasNotes = false, .persistent = false, .load = Rule::Accept},
		  std::make_unique<zt::Allocator>(kFirstRootId, kLastRootId)),
	  mapLooper_(looper)
{
	name = "Root";
	for (uint32_t command :
		{HANDLERS_CMD_UNDO, HANDLERS_CMD_REDO, HANDLERS_CMD_ACTION, HANDLERS_CMD_BEGIN_BATCH, HANDLERS_CMD_END_BATCH})
		getPolicies().set_policy(command, zt::PERM_WRITE);
}

// Registers a map (the root passes itself first): its id becomes its
// type number (from a new object of the map), it is indexed here, kept in
// the list of maps unless it is the Server Configurations map, and put on
// the looper under that number. A type without a number is logged and
// registered anyway.
void Handlers::addHandler(AMsgMap* map)
{
	ref<BaseObject> probe(map->newObject());
	const ObjectInterface* iface = probe ? probe->getInterface() : nullptr;
	map->id = iface ? iface->number() : BADID;
	if (map->id == BADID)
		zt::logWarning({}, objectPrefix(this) + "addHandler: " + map->describe());
	insertById(map);
	if (map->id != kServerConfigurationType)
		maps_.push_back(map);
	if (mapLooper_)
		mapLooper_->addHandler(map->id, map);
}

// Files closed undo records into history (none: drops them); the records
// name their maps through the root's services.
void Handlers::setHistory(HistoryActions* history)
{
	history_ = history;
	undo_.setHistory(history);
	undo_.setServices(services());
}
