// Change reporting of a map: each change becomes a notification item, a
// listener walk and the observers' calls; and who may read secrets.
#include "common/msgmap/amsgmap.h"

#include "platform/courier/keys.h"
#include "platform/courier/origin.h"

// --- reporting changes ---

// Reports an in-place change: BADID object: ignored, -1. Else store first
// when store is set, then notifyChanged; 0.
int AMsgMap::objectChanged(BaseObject* object, bool store)
{
	if (object->id == BADID)
		return -1;
	if (store)
		storeObj(object);
	notifyChanged(object);
	return 0;
}

// With subscribers: queue save(notifyMask) + OBJ_NEXT_ID; listeners
// LISTEN_ADDED; observers (removed false).
void AMsgMap::notifyAdded(BaseObject* object)
{
	if (hasListeners())
		notifier_.queue(object->id, objectMessage(object, notifyMask));
	fireListeners(LISTEN_ADDED, object);
	notifier_.runObservers(object, false);
}

// As notifyAdded with LISTEN_CHANGED; the item is queued only when the
// object is in a map and holds more than OBJ_ID. Listeners and observers
// are told even for a BADID object.
void AMsgMap::notifyChanged(BaseObject* object)
{
	nameChanged(object);
	if (object->id != BADID && hasListeners()) {
		zt::message item = objectMessage(object, notifyMask);
		// A change-only save that found nothing changed leaves only OBJ_ID.
		if (item.size() > 1)
			notifier_.queue(object->id, item);
	}
	fireListeners(LISTEN_CHANGED, object);
	notifier_.runObservers(object, false);
}

// With subscribers: queue {OBJ_ID, OBJ_REMOVED = 1}; LISTEN_REMOVED;
// observers (removed true). Called before the object leaves the index.
void AMsgMap::notifyRemoved(BaseObject* object)
{
	if (hasListeners()) {
		zt::message item;
		item.insert(zt::OBJ_ID, object->id);
		item.insert(zt::OBJ_REMOVED, 1u);
		notifier_.queue(object->id, item);
	}
	fireListeners(LISTEN_REMOVED, object);
	notifier_.runObservers(object, true);
}

// The move item {OBJ_ID, OBJ_NEXT_ID} when subscribed, LISTEN_CHANGED,
// observers (removed false).
void AMsgMap::notifyMoved(BaseObject* object)
{
	if (hasListeners()) {
		zt::message item;
		item.insert(zt::OBJ_ID, object->id);
		insertNextId(item, object);
		notifier_.queue(object->id, item);
	}
	fireListeners(LISTEN_CHANGED, object);
	notifier_.runObservers(object, false);
}

// --- secrets ---

bool AMsgMap::maySeeSecrets(const zt::message& request) { return (zt::senderBits(request) & zt::PERM_WRITE) != 0; }

void AMsgMap::blankSecrets(zt::message& objectMessage) const { blankSecretFields(type, objectMessage); }

// --- subscribers ---

void AMsgMap::listenerAdded(const zt::Path& subscriber, const zt::message& request)
{
	notifier_.setSubscriberBits(subscriber, zt::senderBits(request));
}

void AMsgMap::listenerRemoved(const zt::Path& subscriber) { notifier_.forgetSubscriber(subscriber); }
