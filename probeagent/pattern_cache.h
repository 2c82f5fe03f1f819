// The compiled expect patterns of recent requests, by their text. The server
// probes many services with the same few patterns, so each text is compiled
// once, not once per probe. Bounded: the least recently used pattern leaves
// first. A compiled pattern is immutable and shared, so a probe keeps using
// its own after the cache has let it go. Used on the agent's thread only.
// With each pattern it keeps whether the pattern is only a fixed beginning,
// which a probe can match by comparing bytes.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/kitbag/regex_matcher.h"

namespace probeagent {

// The bytes a pattern that is nothing but "^" and literal characters (a
// metacharacter escaped with '\' counts as one) requires the text to start
// with; nullopt for any other pattern.
std::optional<std::string> anchoredLiteral(std::string_view pattern);

class PatternCache {
public:
	static constexpr size_t kDefaultCapacity = 256;

	explicit PatternCache(size_t capacity = kDefaultCapacity) : capacity_(capacity < 1 ? 1 : capacity) {}
	PatternCache(const PatternCache&) = delete;
	PatternCache& operator=(const PatternCache&) = delete;

	// The compiled pattern, or nullptr with the reason in *error. A refused
	// pattern is not kept: every request with it hears the reason again.
	// fixedBeginning (when given): the bytes the pattern is nothing but the
	// beginning of (its anchored literal, held by the matcher), else empty.
	std::shared_ptr<const zt::RegexMatcher> get(std::string_view pattern, std::string* error,
		std::string_view* fixedBeginning = nullptr);

	size_t size() const { return recent_.size(); }
	size_t capacity() const { return capacity_; }

private:
	struct Entry {
		std::string text;
		std::shared_ptr<const zt::RegexMatcher> matcher;
		std::string_view fixedBeginning;  // into the matcher's required bytes
	};
	// Hands out the entry (now the most recent) through get's results.
	static std::shared_ptr<const zt::RegexMatcher> found(const Entry& entry, std::string_view* fixedBeginning);

	size_t capacity_;
	std::list<Entry> recent_;                                                  // most recently used first
	std::unordered_map<std::string_view, std::list<Entry>::iterator> byText_;  // keys view recent_'s texts
};

}  // namespace probeagent
