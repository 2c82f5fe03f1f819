// zt::Subscribers: the notification subscribers of one handler, kept by
// connection (a path's first element) with a bound on the paths of each, and
// the addressing that sends a notification once per connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace zt {

using Path = std::vector<uint32_t>;

// Subscriber paths one connection may hold on one handler. Real peers hold one
// or two (a process's handlers that watch the same thing); a client that
// makes up paths by the thousand is refused past this.
constexpr size_t kMaxSubscriberPathsPerConnection = 64;

class Subscribers {
public:
	enum class Added { New, Again, Full };

	// Adds path; Again when it is already there, Full (nothing kept) when its
	// connection holds kMaxSubscriberPathsPerConnection paths already.
	Added add(const Path& path);
	// Removes path; false when it was not there.
	bool remove(const Path& path);
	// Removes every path that starts with departed (all for an empty one)
	// and returns them. Costs what the departed connection held, not more.
	std::vector<Path> dropUnder(const Path& departed);

	bool empty() const { return count_ == 0; }
	size_t size() const { return count_; }
	// Every path, those of one connection together, connections and paths in
	// subscription order.
	std::vector<Path> all() const;

private:
	// Connection of a path: its first element, kNoConnection for the empty one.
	static constexpr uint64_t kNoConnection = uint64_t(1) << 32;
	static uint64_t connectionOf(const Path& path) { return path.empty() ? kNoConnection : path.front(); }

	struct Connection {
		uint64_t key;
		std::vector<Path> paths;  // at most the bound, in subscription order
	};
	// In the order the connections first subscribed, found by key.
	std::list<Connection> connections_;
	std::unordered_map<uint64_t, std::list<Connection>::iterator> byKey_;
	size_t count_ = 0;
};

// Sends n to each of targets through send, one copy per connection: SYS_TO
// the connection's first path there, and SYS_ALSO_TO the rest of its paths
// (each after the connection number, as the receiving process sees them).
// The receiving looper hands the copy to every path it names.
void sendOncePerConnection(message n, const std::vector<Path>& targets,
	const std::function<void(const message&)>& send);

// The paths a notification's SYS_ALSO_TO names, at most
// kMaxSubscriberPathsPerConnection; a list that runs short ends where it does.
std::vector<Path> alsoToPaths(const message& notification);

}  // namespace zt
