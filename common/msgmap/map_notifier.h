// MapNotifier: what a map tells others about its changes, apart from the map's
// own contents: the pending notification item per object and the timer that
// flushes them to the subscribers, each subscriber's permission bits, and the
// in-process observers of single objects.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/msgmap/amap.h"
#include "platform/courier/handler.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"

class AMsgMap;

// Byte limit of the items of one CMD_NOTIFY message, and the delay from the
// first queued item to the flush.
constexpr size_t kNotifyMaxBytes = 16384;
constexpr uint32_t kNotifyDelayMs = 100;

// Empties, in an object message of type typeName, the values of the
// properties marked secret (strings become "", raw bytes empty).
void blankSecretFields(const std::string& typeName, zt::message& objectMessage);

class MapNotifier {
public:
	// Notifies on behalf of map (its subscribers, looper, path and type).
	explicit MapNotifier(AMsgMap& map);
	// Drops pending items unsent, stops the timer, clears the observers.
	~MapNotifier();
	MapNotifier(const MapNotifier&) = delete;
	MapNotifier& operator=(const MapNotifier&) = delete;

	// Merges item into the pending item of id and arms the flush; nothing without subscribers.
	void queue(uint32_t id, const zt::message& item);
	// Sends the pending items as CMD_NOTIFY messages, secrets only to subscribers with bit 128.
	void flush();
	size_t pendingCount() const { return pending_.size(); }
	bool flushArmed() const { return timer_.isActive(); }

	// The bits a subscriber had when it subscribed (PERM_ALL in process); 0 when not subscribed.
	uint32_t subscriberBits(const zt::Path& subscriber) const;
	void setSubscriberBits(const zt::Path& subscriber, uint32_t bits) { subscriberBits_[subscriber] = bits; }
	void forgetSubscriber(const zt::Path& subscriber) { subscriberBits_.erase(subscriber); }

	// Calls the observers of object's id with (object, removed), in order; any may be released.
	void runObservers(BaseObject* object, bool removed);
	// Observes the object with that id until the record is dropped; none for an empty callback.
	ref<ObserverRecord> watch(uint32_t id, ObserverRecord::Callback callback);

private:
	AMsgMap& map_;
	zt::Timer timer_;                                  // one-shot flush, armed while items wait
	std::map<uint32_t, zt::message> pending_;          // by object id
	std::map<uint32_t, ref<ObserverList>> observers_;  // by object id
	std::map<zt::Path, uint32_t> subscriberBits_;      // permission bits per subscriber
};
