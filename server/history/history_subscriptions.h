// HistorySubscriptions: which subscriber paths hold which query key (a query's
// name and argument values) of one history table. Kept by connection with a
// bound on what each holds, so that a subscribe, an unsubscribe and a
// connection's departure cost what that connection holds, not what all hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/courier/subscribers.h"

class HistorySubscriptions {
public:
	using Key = std::pair<std::string, std::vector<uint64_t>>;
	using Keys = std::map<Key, zt::Subscribers>;
	enum class Added { New, Again, Full };

	// Adds path under key; Again when it holds the key already, Full (nothing
	// kept) when its connection holds kMaxSubscriberPathsPerConnection
	// subscriptions (a path under a key) on this table already.
	Added add(const Key& key, const zt::Path& path);
	// Removes path from key; false when it did not hold it.
	bool remove(const Key& key, const zt::Path& path);
	// Removes every subscription of a path that starts with departed (a
	// connection, or a path within one); nothing for an empty one.
	void dropUnder(const zt::Path& departed);

	// The keys with their subscribers, in key order.
	const Keys& keys() const { return keys_; }
	// Subscriptions a connection holds, by any of its paths.
	size_t heldBy(const zt::Path& path) const;

private:
	// What one connection holds: its subscriptions in all, and how many of
	// them lie under each key it holds (at most the bound of them).
	struct Held {
		size_t paths = 0;
		std::vector<std::pair<Keys::iterator, size_t>> keys;
	};
	// One fewer of the connection's paths under key; drops the empty entries.
	void forgetOne(std::unordered_map<uint64_t, Held>::iterator held, Keys::iterator key, size_t gone);

	Keys keys_;
	std::unordered_map<uint64_t, Held> connections_;
};
