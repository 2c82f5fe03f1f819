// The subscribers of a handler by connection, and one notification copy per
// connection with the connection's further paths listed in it.
#include "platform/courier/subscribers.h"

#include <algorithm>

namespace zt {

namespace {

// A path counts as starting with itself. The size test comes first because std::equal would read
// past the end of a shorter path.
bool startsWith(const Path& path, const Path& prefix)
{
	return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

Subscribers::Added Subscribers::add(const Path& path)
{
	const uint64_t key = connectionOf(path);
	auto found = byKey_.find(key);
	if (found == byKey_.end()) {
		connections_.push_back({key, {path}});
		// The map keeps a list iterator, which stays valid while other connections come and go; it
		// dies only with its own entry.
		byKey_.emplace(key, std::prev(connections_.end()));
		count_++;
		return Added::New;
	}
	std::vector<Path>& paths = found->second->paths;
	if (std::find(paths.begin(), paths.end(), path) != paths.end())
		return Added::Again;
	// Tested after the search for a duplicate, so a full connection that repeats a path still gets
	// Again. With 64 paths held, a 65th different one gets Full and count_ stays as it was.
	if (paths.size() >= kMaxSubscriberPathsPerConnection)
		return Added::Full;
	paths.push_back(path);
	count_++;
	return Added::New;
}

bool Subscribers::remove(const Path& path)
{
	auto found = byKey_.find(connectionOf(path));
	if (found == byKey_.end())
		return false;
	std::vector<Path>& paths = found->second->paths;
	auto at = std::find(paths.begin(), paths.end(), path);
	if (at == paths.end())
		return false;
	paths.erase(at);
	count_--;
	// A connection goes with its last path, so no entry is ever left without paths. The list entry
	// must be erased first, as its iterator is read from the map entry.
	if (paths.empty()) {
		connections_.erase(found->second);
		byKey_.erase(found);
	}
	return true;
}

std::vector<Path> Subscribers::dropUnder(const Path& departed)
{
	std::vector<Path> gone;
	if (departed.empty()) {
		for (Connection& connection : connections_)
			for (Path& path : connection.paths)
				gone.push_back(std::move(path));
		connections_.clear();
		byKey_.clear();
		count_ = 0;
		return gone;
	}
	auto found = byKey_.find(connectionOf(departed));
	if (found == byKey_.end())
		return gone;
	std::vector<Path>& paths = found->second->paths;
	// The stable partition keeps subscription order on both sides. With {7,1}, {7,2}, {7,1,4} held
	// and {7,1} departed, {7,2} stays and the other two are returned in that order.
	auto kept = std::stable_partition(paths.begin(), paths.end(),
		[&](const Path& p) { return !startsWith(p, departed); });
	for (auto at = kept; at != paths.end(); ++at)
		gone.push_back(std::move(*at));
	paths.erase(kept, paths.end());
	count_ -= gone.size();
	if (paths.empty()) {
		connections_.erase(found->second);
		byKey_.erase(found);
	}
	return gone;
}

std::vector<Path> Subscribers::all() const
{
	std::vector<Path> out;
	out.reserve(count_);
	for (const Connection& connection : connections_)
		out.insert(out.end(), connection.paths.begin(), connection.paths.end());
	return out;
}

void sendOncePerConnection(message n, const std::vector<Path>& targets, const std::function<void(const message&)>& send)
{
	// Targets come with each connection's paths together (Subscribers::all),
	// but a caller may have split them (writers and readers): group anyway.
	std::unordered_map<uint64_t, size_t> groupOf;
	std::vector<std::vector<const Path*>> groups;
	for (const Path& path : targets) {
		// One above the largest uint32_t, so an empty path never falls in with a real connection
		// number, 0 included.
		uint64_t connection = path.empty() ? uint64_t(1) << 32 : path.front();
		auto [it, fresh] = groupOf.try_emplace(connection, groups.size());
		if (fresh)
			groups.emplace_back();
		groups[it->second].push_back(&path);
	}
	for (const std::vector<const Path*>& group : groups) {
		n.insert_vector(SYS_TO, *group.front());
		// Each further path goes in as its length without the connection number, then its
		// elements: {7,1}, {7,2,5}, {7,3} give SYS_TO {7,1} and the list {2, 2,5, 1, 3}.
		std::vector<uint32_t> also;
		for (size_t i = 1; i < group.size(); i++) {
			const Path& path = *group[i];
			// An empty path has no connection number to leave out; it never
			// shares a group with another, being its own connection.
			also.push_back(uint32_t(path.size() - 1));
			also.insert(also.end(), path.begin() + 1, path.end());
		}
		// n is reused for every group, so a list left from the group before would otherwise go out
		// to a connection with one path.
		if (also.empty())
			n.remove(SYS_ALSO_TO);
		else
			n.insert_vector(SYS_ALSO_TO, std::move(also));
		send(n);
	}
}

std::vector<Path> alsoToPaths(const message& notification)
{
	std::vector<uint32_t> value = notification.get<std::vector<uint32_t>>(SYS_ALSO_TO);
	std::vector<Path> paths;
	size_t at = 0;
	while (at < value.size() && paths.size() < kMaxSubscriberPathsPerConnection) {
		size_t length = value[at++];
		// Compared with what is left rather than added to at, so a huge length cannot wrap around.
		// From {2, 2,5, 4, 3} comes {2,5}; then 4 exceeds the one element left and reading ends.
		if (length > value.size() - at)
			break;
		paths.emplace_back(value.begin() + long(at), value.begin() + long(at + length));
		at += length;
	}
	return paths;
}

}  // namespace zt
