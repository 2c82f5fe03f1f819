// Keeping compiled expect patterns by their text.
#include "probeagent/pattern_cache.h"

namespace probeagent {

std::shared_ptr<const zt::RegexMatcher> PatternCache::get(std::string_view pattern, std::string* error)
{
	// Probes of one kind come in bursts with one pattern: the one used last
	// is already in front and needs no lookup.
	if (!recent_.empty() && recent_.front().first == pattern)
		return recent_.front().second;
	auto found = byText_.find(pattern);
	if (found != byText_.end()) {
		recent_.splice(recent_.begin(), recent_, found->second);
		return found->second->second;
	}
	std::shared_ptr<const zt::RegexMatcher> compiled = zt::RegexMatcher::compile(std::string(pattern), error);
	if (!compiled)
		return nullptr;
	if (recent_.size() >= capacity_) {
		byText_.erase(recent_.back().first);
		recent_.pop_back();
	}
	recent_.emplace_front(pattern, compiled);
	byText_.emplace(recent_.front().first, recent_.begin());
	return compiled;
}

}  // namespace probeagent
