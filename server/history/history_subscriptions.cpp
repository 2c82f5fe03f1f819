// The subscriptions of a history table by key and by connection.
#include "server/history/history_subscriptions.h"

#include <algorithm>

namespace {

// The connection a subscriber path belongs to: its first element (none for
// an in-process subscriber, which is a connection of its own).
uint64_t connectionOfPath(const zt::Path& path) { return path.empty() ? uint64_t(1) << 32 : path.front(); }

}  // namespace

HistorySubscriptions::Added HistorySubscriptions::add(const Key& key, const zt::Path& path)
{
	const uint64_t connection = connectionOfPath(path);
	auto held = connections_.find(connection);
	const bool full = held != connections_.end() && held->second.paths >= zt::kMaxSubscriberPathsPerConnection;
	auto existing = keys_.find(key);
	if (existing == keys_.end() && full)
		return Added::Full;
	Keys::iterator at = existing != keys_.end() ? existing : keys_.try_emplace(key).first;
	// The key's own list says whether the path holds it already; a path new
	// to a connection that holds its bound goes again at once.
	switch (at->second.add(path)) {
	case zt::Subscribers::Added::Again:
		return Added::Again;
	case zt::Subscribers::Added::Full:
		return Added::Full;  // the key has others' paths, so it stays
	case zt::Subscribers::Added::New:
		break;
	}
	if (full) {
		at->second.remove(path);
		return Added::Full;
	}
	if (held == connections_.end())
		held = connections_.try_emplace(connection).first;
	held->second.paths++;
	auto& keys = held->second.keys;
	auto mine = std::find_if(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == at; });
	if (mine == keys.end())
		keys.emplace_back(at, 1);
	else
		mine->second++;
	return Added::New;
}

bool HistorySubscriptions::remove(const Key& key, const zt::Path& path)
{
	auto at = keys_.find(key);
	if (at == keys_.end() || !at->second.remove(path))
		return false;
	forgetOne(connections_.find(connectionOfPath(path)), at, 1);
	return true;
}

void HistorySubscriptions::dropUnder(const zt::Path& departed)
{
	if (departed.empty())
		return;
	auto held = connections_.find(connectionOfPath(departed));
	if (held == connections_.end())
		return;
	// forgetOne edits the list (and may end the connection's entry): walk a copy.
	const std::vector<std::pair<Keys::iterator, size_t>> keys = held->second.keys;
	for (const auto& [at, count] : keys) {
		size_t gone = at->second.dropUnder(departed).size();
		if (gone == 0)
			continue;
		bool last = gone == held->second.paths;
		forgetOne(held, at, gone);
		if (last)
			return;
	}
}

size_t HistorySubscriptions::heldBy(const zt::Path& path) const
{
	auto held = connections_.find(connectionOfPath(path));
	return held == connections_.end() ? 0 : held->second.paths;
}

void HistorySubscriptions::forgetOne(std::unordered_map<uint64_t, Held>::iterator held, Keys::iterator key, size_t gone)
{
	if (held != connections_.end()) {
		auto& keys = held->second.keys;
		auto mine = std::find_if(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key; });
		if (mine != keys.end() && (mine->second -= std::min(gone, mine->second)) == 0)
			keys.erase(mine);
		held->second.paths -= std::min(gone, held->second.paths);
		if (held->second.paths == 0)
			connections_.erase(held);
	}
	if (key->second.empty())
		keys_.erase(key);
}
