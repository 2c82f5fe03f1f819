// A map's notifier: the pending item per object and the 100 ms flush to
// subscribers (password fields only to writers), the permission bits each
// subscriber had when it subscribed, and the observers of single objects.
#include "common/msgmap/map_notifier.h"

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/secret_fields.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"

namespace {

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

void blankSecretFields(const std::string& typeName, zt::message& objectMessage)
{
	blankFieldKeys(objectMessage, secretFieldKeys(typeName));
}

MapNotifier::MapNotifier(AMsgMap& map) : map_(map)
{
	timer_.setCallback([this] { flush(); });
}

MapNotifier::~MapNotifier()
{
	timer_.stop();
	pending_.clear();
	observers_.clear();
}

// --- the pending table and its flush ---

// Merges item into the pending item of id: an item with OBJ_REMOVED
// replaces it; otherwise OBJ_REMOVED is dropped from the pending item and
// item merged in (later values win). Arms the kNotifyDelayMs flush unless
// armed. A map without subscribers queues nothing.
void MapNotifier::queue(uint32_t id, const zt::message& item)
{
	// Nobody would receive it: keep no table and arm no timer.
	if (!map_.hasListeners())
		return;
	zt::message& pending = pending_[id];
	if (item.has(zt::OBJ_REMOVED)) {
		pending = item;
	} else {
		// A change after a removal (the id given again) is a change.
		pending.remove(zt::OBJ_REMOVED);
		pending.merge(item);
	}
	// The flush comes kNotifyDelayMs after the first queued item, however
	// many follow.
	if (!timer_.isActive())
		timer_.start(std::chrono::milliseconds(kNotifyDelayMs));
}

// Sends the pending items in ascending id as CMD_NOTIFY messages cut at
// kNotifyMaxBytes and clears the table. Each series goes once with secrets to
// the subscribers with bit 128 and once with them blanked to the others
// (pending items hold the secrets). Each copy goes out as Handler::sendNotify
// does (SYS_TO the subscriber, SYS_SOURCE the map's path, through its
// looper, once per connection), but per kind of subscriber; no looper:
// nothing sent. Nothing pending: nothing sent.
void MapNotifier::flush()
{
	timer_.stop();
	// Taken out first: a send may lead to further changes, which wait for
	// the next flush.
	std::map<uint32_t, zt::message> pending;
	pending.swap(pending_);
	if (pending.empty() || !map_.looper())
		return;

	// A send may drop a subscriber (its peer is gone): walk a copy.
	std::vector<zt::Path> writers, readers;
	for (const zt::Path& subscriber : map_.listeners())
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
			n.insert_vector(zt::SYS_SOURCE, map_.path());
			zt::sendOncePerConnection(std::move(n), targets, [this](const zt::message& copy) {
				if (map_.looper())
					map_.looper()->send(copy);
			});
		}
	};

	std::vector<uint32_t> secrets = readers.empty() ? std::vector<uint32_t>{} : secretFieldKeys(map_.type);
	if (secrets.empty()) {
		// Nothing to hide (or nobody to hide it from): one series for all.
		writers.insert(writers.end(), readers.begin(), readers.end());
		sendTo(writers, items);
		return;
	}
	sendTo(writers, items);
	for (zt::message& item : items)
		blankFieldKeys(item, secrets);
	sendTo(readers, items);
}

// --- observers ---

void MapNotifier::runObservers(BaseObject* object, bool removed)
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

ref<ObserverRecord> MapNotifier::watch(uint32_t id, ObserverRecord::Callback callback)
{
	if (!callback)
		return {};
	auto& list = observers_[id];
	if (!list)
		list = new ObserverList;
	return list->add(std::move(callback));
}

// --- subscribers ---

uint32_t MapNotifier::subscriberBits(const zt::Path& subscriber) const
{
	auto it = subscriberBits_.find(subscriber);
	return it == subscriberBits_.end() ? 0 : it->second;
}
