// One search of all the rules' patterns.
#include "server/syslog/syslog_patterns.h"

#include "base/object/regex.h"
#include "base/schema/rule_types.h"
#include "common/msgmap/amap.h"
#include "platform/kitbag/lazy_dfa.h"

// Builds one automaton from the patterns searchedPattern() accepts and keeps the result by
// position for found(). matchSyslogRules() numbers its rules with the same function, so both sides
// must go on using it or the positions drift apart.
const Regex* searchedPattern(const SyslogRule& rule)
{
	const Regex* pattern = rule.compiledRegexp();
	return rule.enabled && pattern && !pattern->failed() ? pattern : nullptr;
}

SyslogPatterns::SyslogPatterns() = default;

SyslogPatterns::~SyslogPatterns() = default;

size_t SyslogPatterns::statesBuilt() const { return dfa_ ? dfa_->statesBuilt() : 0; }

void SyslogPatterns::search(const AMap& rules, std::string_view text)
{
	std::vector<const Regex*> now;
	for (BaseObject* o = rules.next(nullptr); o; o = rules.next(o))
		if (const Regex* pattern = searchedPattern(static_cast<const SyslogRule&>(*o)))
			now.push_back(pattern);
	// Compared by text and order, because results are looked up by position: swapping two rules
	// with different patterns rebuilds the automaton, changing a rule's action does not.
	bool same = dfa_ && now.size() == patterns_.size();
	for (size_t i = 0; same && i < now.size(); i++)
		same = now[i]->pattern() == patterns_[i];
	if (!same) {
		std::vector<const zt::PatternProgram*> programs;
		patterns_.clear();
		for (const Regex* pattern : now) {
			programs.push_back(pattern->program());
			patterns_.push_back(pattern->pattern());
		}
		dfa_ = std::make_unique<zt::LazyDfa>(programs);
	}
	dfa_->search(text, &found_);
}
