// Keeping compiled expect patterns by their text.
#include "probeagent/pattern_cache.h"

#include <cstring>

namespace probeagent {

std::optional<std::string> anchoredLiteral(std::string_view pattern)
{
	auto isMetacharacter = [](char c) { return std::strchr(".[]()*+?{}|^$\\", c) != nullptr; };
	if (pattern.size() < 2 || pattern[0] != '^')
		return std::nullopt;
	std::string literal;
	for (size_t i = 1; i < pattern.size(); i++) {
		char c = pattern[i];
		if (c == '\\') {
			if (++i == pattern.size() || !isMetacharacter(pattern[i]))
				return std::nullopt;
			c = pattern[i];
		} else if (isMetacharacter(c)) {
			return std::nullopt;
		}
		// Plain ASCII only: a byte of another kind is left to the automaton.
		if (c < 0x20 || c > 0x7e)
			return std::nullopt;
		literal += c;
	}
	return literal;
}

std::shared_ptr<const zt::RegexMatcher> PatternCache::found(const Entry& entry, std::string_view* fixedBeginning)
{
	if (fixedBeginning)
		*fixedBeginning = entry.fixedBeginning;
	return entry.matcher;
}

std::shared_ptr<const zt::RegexMatcher> PatternCache::get(std::string_view pattern, std::string* error,
	std::string_view* fixedBeginning)
{
	// Probes of one kind come in bursts with one pattern: the one used last
	// is already in front and needs no lookup.
	if (!recent_.empty() && recent_.front().text == pattern)
		return found(recent_.front(), fixedBeginning);
	auto known = byText_.find(pattern);
	if (known != byText_.end()) {
		recent_.splice(recent_.begin(), recent_, known->second);
		return found(recent_.front(), fixedBeginning);
	}
	std::shared_ptr<const zt::RegexMatcher> compiled = zt::RegexMatcher::compile(std::string(pattern), error);
	if (!compiled)
		return nullptr;
	if (recent_.size() >= capacity_) {
		byText_.erase(recent_.back().text);
		recent_.pop_back();
	}
	// Taken as a fixed beginning only when the matcher's own required bytes
	// agree with the reading of the text.
	std::string_view beginning;
	std::optional<std::string> literal = anchoredLiteral(pattern);
	if (literal && *literal == compiled->requiredBytes())
		beginning = compiled->requiredBytes();
	recent_.push_front(Entry{std::string(pattern), compiled, beginning});
	byText_.emplace(recent_.front().text, recent_.begin());
	return found(recent_.front(), fixedBeginning);
}

}  // namespace probeagent
