// The compiled expect patterns of recent requests, by their text. The server
// probes many services with the same few patterns, so each text is compiled
// once, not once per probe. Bounded: the least recently used pattern leaves
// first. A compiled pattern is immutable and shared, so a probe keeps using
// its own after the cache has let it go. Used on the agent's thread only.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/kitbag/regex_matcher.h"

namespace probeagent {

class PatternCache {
public:
	static constexpr size_t kDefaultCapacity = 256;

	explicit PatternCache(size_t capacity = kDefaultCapacity) : capacity_(capacity < 1 ? 1 : capacity) {}
	PatternCache(const PatternCache&) = delete;
	PatternCache& operator=(const PatternCache&) = delete;

	// The compiled pattern, or nullptr with the reason in *error. A refused
	// pattern is not kept: every request with it hears the reason again.
	std::shared_ptr<const zt::RegexMatcher> get(std::string_view pattern, std::string* error);

	size_t size() const { return recent_.size(); }
	size_t capacity() const { return capacity_; }

private:
	using Entry = std::pair<std::string, std::shared_ptr<const zt::RegexMatcher>>;

	size_t capacity_;
	std::list<Entry> recent_;                                                  // most recently used first
	std::unordered_map<std::string_view, std::list<Entry>::iterator> byText_;  // keys view recent_'s texts
};

}  // namespace probeagent
