// Posting and expiry of Remote Actions.
#include "server/notify/remote_actions.h"

#include <chrono>

#include "common/msgmap/amsgmap.h"
#include "server/notify/notification_kinds.h"

namespace {

AMsgMap* actionsMap(const MapServices& maps) { return maps.findMap(typeInterface(TypeIndex::RemoteAction)->number()); }

}  // namespace

uint32_t RemoteActionPoster::post(ref<RemoteAction> action)
{
	AMsgMap* actions = actionsMap(maps_);
	if (!actions)
		return BADID;
	uint32_t id = actions->add(action.get());
	auto timer = std::make_unique<zt::Timer>([this, id] { expire(id); });
	timer->start(std::chrono::milliseconds(kRemoteActionLifetimeMs));
	expiries_[id] = std::move(timer);
	return id;
}

void RemoteActionPoster::expire(uint32_t id)
{
	// The timer goes with its entry; the runner allows that from its own callback.
	expiries_.erase(id);
	AMsgMap* actions = actionsMap(maps_);
	if (BaseObject* action = actions ? actions->find(id) : nullptr)
		actions->removeObj(action);
}
