// The patterns of the enabled Syslog Rules searched in one pass over a
// message: a rule for "sshd.*Failed password" and forty more read each byte
// of a text once between them, not once each. The one automaton is built
// again when the rules' patterns change, and grows its states as messages
// need them, within a bound.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AMap;
class Regex;
class SyslogRule;
namespace zt {
class LazyDfa;
}

// The rule's pattern when the one search takes it: the rule is enabled and
// its pattern compiled. Null otherwise.
const Regex* searchedPattern(const SyslogRule& rule);

class SyslogPatterns {
public:
	SyslogPatterns();
	~SyslogPatterns();
	SyslogPatterns(const SyslogPatterns&) = delete;
	SyslogPatterns& operator=(const SyslogPatterns&) = delete;

	// Searches text for the searched patterns of rules (the Syslog Rules map,
	// in order) all at once.
	void search(const AMap& rules, std::string_view text);
	// After search: whether the k-th searched pattern, in the rules' order, is in the text.
	bool found(size_t k) const { return k < found_.size() && found_[k]; }
	// States the automaton built so far (none before the first search).
	size_t statesBuilt() const;

private:
	// The patterns the automaton was built from, in order.
	std::vector<std::string> patterns_;
	std::unique_ptr<zt::LazyDfa> dfa_;
	std::vector<bool> found_;
};
