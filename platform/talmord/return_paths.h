// ReturnPaths: the sender paths of messages that went out over a relay (a
// management connection, or the server's forwarding to a router). A relay
// lets what comes back from the far side reach only these paths, so the far
// side cannot address anything on this bus that did not write to it first.
// Bounded: the oldest paths go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace talmord {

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
