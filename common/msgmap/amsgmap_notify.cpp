// Change tracking and notification of a map: the pending item per object, the
// 100 ms flush to subscribers (password fields only to writers), the listener
// walk and the observers of single objects; and the permission bits each
// subscriber had when it subscribed.
#include "common/msgmap/amsgmap.h"

#include <algorithm>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"

namespace {

// Message keys of the secret fields of a type; none when the type is unknown
// to the registry in force.
std::vector<uint32_t> secretKeys(const std::string& typeName)
{
	std::vector<uint32_t> keys;
	ObjectBase* registry = ObjectBase::current();
	const ObjectInterface* iface = registry ? registry->byName(typeName) : nullptr;
	if (!iface)
		return keys;
	for (const auto& p : iface->properties())
		if (p->secret && p->kind != MsgKind::None)
			keys.push_back(p->key);
	return keys;
}

void blankKeys(zt::message& m, const std::vector<uint32_t>& keys)
{
	for (uint32_t key : keys) {
		auto kind = m.kind(key);
		if (!kind)
			continue;
		switch (*kind) {
		case zt::FieldKind::String:
			m.insert(key, std::string());
			break;
		case zt::FieldKind::Raw:
			m.insert(key, zt::Raw{});
			break;
		case zt::FieldKind::StringArray:
			m.insert_vector(key, std::vector<std::string>{});
			break;
		default:
			break;
		}
	}
}

// Splits items (ascending id) into the OBJ_ITEMS of CMD_NOTIFY messages. A
// new message starts when the running total of flattened items passes
// kNotifyMaxBytes; the item that passes it opens the new message without
// being counted there, which is how the server has always cut them and what
// clients see. Two deviations keep every message meaningful: no message goes
// out empty, and an item larger than the limit by itself goes alone.
std::vector<std::vector<zt::message>> cutIntoMessages(const std::vector<zt::message>& items)
{
	std::vector<std::vector<zt::message>> out;
	std::vector<zt::message> current;
	size_t total = 0;
	auto finish = [&] {
		out.push_back(std::move(current));
		current.clear();
		total = 0;
	};
	for (const zt::message& item : items) {
		size_t bytes = item.flatSize();
		bool counted = true;
		if (!current.empty() && total + bytes > kNotifyMaxBytes) {
			finish();
			counted = false;
		}
		current.push_back(item);
		if (bytes > kNotifyMaxBytes)
			finish();
		else if (counted)
			total += bytes;
	}
	if (!current.empty())
		finish();
	return out;
}

}  // namespace

// --- reporting changes ---

int AMsgMap::objectChanged(BaseObject* object, bool store)
{
	if (object->id == BADID)
		return -1;
	if (store)
		storeObj(object);
	notifyChanged(object);
	return 0;
}

void AMsgMap::notifyAdded(BaseObject* object)
{
	if (hasListeners())
		queueNotification(object->id, objectMessage(object, notifyMask));
	fireListeners(LISTEN_ADDED, object);
	runObservers(object, false);
}

void AMsgMap::notifyChanged(BaseObject* object)
{
	nameChanged(object);
	if (object->id != BADID && hasListeners()) {
		zt::message item = objectMessage(object, notifyMask);
		// A change-only save that found nothing changed leaves only OBJ_ID.
		if (item.size() > 1)
			queueNotification(object->id, item);
	}
	fireListeners(LISTEN_CHANGED, object);
	runObservers(object, false);
}

void AMsgMap::notifyRemoved(BaseObject* object)
{
	if (hasListeners()) {
		zt::message item;
		item.insert(zt::OBJ_ID, object->id);
		item.insert(zt::OBJ_REMOVED, 1u);
		queueNotification(object->id, item);
	}
	fireListeners(LISTEN_REMOVED, object);
	runObservers(object, true);
}

void AMsgMap::notifyMoved(BaseObject* object)
{
	if (hasListeners()) {
		zt::message item;
		item.insert(zt::OBJ_ID, object->id);
		insertNextId(item, object);
		queueNotification(object->id, item);
	}
	fireListeners(LISTEN_CHANGED, object);
	runObservers(object, false);
}

// --- the pending table and its flush ---

void AMsgMap::queueNotification(uint32_t id, const zt::message& item)
{
	// Nobody would receive it: keep no table and arm no timer.
	if (!hasListeners())
		return;
	zt::message& pending = pendingNotifications_[id];
	if (item.has(zt::OBJ_REMOVED)) {
		pending = item;
	} else {
		// A change after a removal (the id given again) is a change.
		pending.remove(zt::OBJ_REMOVED);
		pending.merge(item);
	}
	// The flush comes kNotifyDelayMs after the first queued item, however
	// many follow.
	if (!notifyTimer_.isActive())
		notifyTimer_.startMs(kNotifyDelayMs);
}

void AMsgMap::flushNotifications()
{
	notifyTimer_.stop();
	// Taken out first: a send may lead to further changes, which wait for
	// the next flush.
	std::map<uint32_t, zt::message> pending;
	pending.swap(pendingNotifications_);
	if (pending.empty() || !looper())
		return;

	// A send may drop a subscriber (its peer is gone): walk a copy.
	std::vector<zt::Path> writers, readers;
	for (const zt::Path& subscriber : listeners())
		(subscriberBits(subscriber) & zt::PERM_WRITE ? writers : readers).push_back(subscriber);

	std::vector<zt::message> items;
	items.reserve(pending.size());
	for (auto& [id, item] : pending)
		items.push_back(std::move(item));

	auto sendTo = [this](const std::vector<zt::Path>& targets, const std::vector<zt::message>& series) {
		if (targets.empty())
			return;
		for (auto& group : cutIntoMessages(series)) {
			zt::message n;
			n.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
			n.insert_vector(zt::OBJ_ITEMS, std::move(group));
			n.insert_vector(zt::SYS_SOURCE, path());
			for (const zt::Path& to : targets) {
				if (!looper())
					return;
				n.insert_vector(zt::SYS_TO, to);
				looper()->send(n);
			}
		}
	};

	std::vector<uint32_t> secrets = readers.empty() ? std::vector<uint32_t>{} : secretKeys(type);
	if (secrets.empty()) {
		// Nothing to hide (or nobody to hide it from): one series for all.
		writers.insert(writers.end(), readers.begin(), readers.end());
		sendTo(writers, items);
		return;
	}
	sendTo(writers, items);
	for (zt::message& item : items)
		blankKeys(item, secrets);
	sendTo(readers, items);
}

// --- observers ---

void AMsgMap::runObservers(BaseObject* object, bool removed)
{
	auto it = observers_.find(object->id);
	if (it == observers_.end())
		return;
	// The list is held by the walk, so observers may end their own (or any)
	// observation, even the last one of the id.
	ref<ObserverList> list = it->second;
	list->fire(object, removed);
	if (list->empty()) {
		auto again = observers_.find(object->id);
		if (again != observers_.end() && again->second == list)
			observers_.erase(again);
	}
}

ref<ObserverRecord> AMsgMap::watch(uint32_t id, ObserverRecord::Callback callback)
{
	if (!callback)
		return {};
	auto& list = observers_[id];
	if (!list)
		list = new ObserverList;
	return list->add(std::move(callback));
}

// --- secrets ---

bool AMsgMap::maySeeSecrets(const zt::message& request)
{
	return (request.get<uint32_t>(zt::SYS_PERMISSIONS, 0xffffffff) & zt::PERM_WRITE) != 0;
}

void AMsgMap::blankSecrets(zt::message& objectMessage) const { blankKeys(objectMessage, secretKeys(type)); }

// --- subscribers ---

uint32_t AMsgMap::subscriberBits(const zt::Path& subscriber) const
{
	auto it = subscriberBits_.find(subscriber);
	return it == subscriberBits_.end() ? 0 : it->second;
}

void AMsgMap::listenerAdded(const zt::Path& subscriber, const zt::message& request)
{
	subscriberBits_[subscriber] = request.get<uint32_t>(zt::SYS_PERMISSIONS, 0xffffffff);
}
void AMsgMap::listenerRemoved(const zt::Path& subscriber) { subscriberBits_.erase(subscriber); }
