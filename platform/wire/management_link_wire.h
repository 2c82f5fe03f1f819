// A management connection between routers, as both of its ends keep it:
// talmord's connection service and management port, and the server's
// forwarding to the routers it manages. What one bus stamped on a message
// stays behind (the far broker stamps its own), and what comes back from the
// far side may reach only the sender paths that wrote to it first, so the far
// side cannot address anything on this bus that did not write to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace talmord {

// msg without the identity and broker fields its bus stamped (user,
// permission bits, sender address, the served number it came through).
inline zt::message withoutStamps(zt::message msg)
{
	for (uint32_t key : {zt::SYS_USER, zt::SYS_PERMISSIONS, zt::SYS_SENDER_ADDR, zt::BUS_VIA})
		msg.remove(key);
	return msg;
}

// The sender paths of messages that went out over a relay. Bounded: the
// oldest paths go first.
class ReturnPaths {
public:
	using Path = std::vector<uint32_t>;
	static constexpr size_t kMaxPaths = 4096;

	void note(const Path& path)
	{
		if (path.empty() || !paths_.insert(path).second)
			return;
		order_.push_back(path);
		if (order_.size() > kMaxPaths) {
			paths_.erase(order_.front());
			order_.pop_front();
		}
	}
	bool contains(const Path& path) const { return paths_.count(path) != 0; }
	size_t size() const { return paths_.size(); }

private:
	std::set<Path> paths_;
	std::deque<Path> order_;
};

}  // namespace talmord
