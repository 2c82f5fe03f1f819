// Searching received bytes for an expect pattern, all automaton states at once.
#include "probeagent/regex_matcher.h"

namespace probeagent {

using Op = PatternProgram::Op;

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern, std::string* error)
{
	auto program = compilePattern(pattern, error);
	if (!program)
		return nullptr;
	return std::unique_ptr<RegexMatcher>(new RegexMatcher(std::move(*program)));
}

bool RegexMatcher::matches(std::string_view text) const { return PatternSearch(*this).feed(text); }

PatternSearch::PatternSearch(const RegexMatcher& matcher)
	: program_(matcher.program()), seen_(program_.states.size(), 0)
{
	// Their largest sizes, once, rather than growing step by step in every
	// probe: a state enters a list once per position, and the stack holds
	// at most both exits of every state plus the one it started from.
	size_t states = program_.states.size();
	current_.reserve(states);
	next_.reserve(states);
	stack_.reserve(2 * states + 1);
	generation_++;
	reach(current_, program_.start, false);
}

bool PatternSearch::feed(std::string_view data)
{
	for (size_t i = 0; i < data.size() && !matched_; i++)
		step(uint8_t(data[i]));
	if (!matched_)
		checkEnd();
	return matched_;
}

void PatternSearch::step(uint8_t byte)
{
	atStart_ = false;
	generation_++;
	next_.clear();
	for (uint32_t s : current_) {
		const PatternProgram::State& state = program_.states[s];
		if (state.op == Op::Byte && program_.sets[state.set].test(byte))
			reach(next_, state.next, false);
	}
	// A match may also begin after this byte.
	reach(next_, program_.start, false);
	current_.swap(next_);
}

// '$' holds here: what waits on an End state passes it, without changing
// the search (more bytes may come and move the end).
void PatternSearch::checkEnd()
{
	generation_++;
	std::vector<uint32_t> ignored;
	for (size_t i = 0; i < current_.size() && !matched_; i++) {
		const PatternProgram::State& state = program_.states[current_[i]];
		if (state.op == Op::End)
			reach(ignored, state.next, true);
	}
}

void PatternSearch::reach(std::vector<uint32_t>& list, uint32_t from, bool atEnd)
{
	stack_.push_back(from);
	while (!stack_.empty()) {
		uint32_t s = stack_.back();
		stack_.pop_back();
		if (seen_[s] == generation_)
			continue;
		seen_[s] = generation_;
		const PatternProgram::State& state = program_.states[s];
		switch (state.op) {
		case Op::Byte:
			list.push_back(s);
			break;
		case Op::Split:
			stack_.push_back(state.alt);
			stack_.push_back(state.next);
			break;
		case Op::Begin:
			if (atStart_)
				stack_.push_back(state.next);
			break;
		case Op::End:
			if (atEnd)
				stack_.push_back(state.next);
			else
				list.push_back(s);
			break;
		case Op::Match:
			matched_ = true;
			break;
		}
	}
}

}  // namespace probeagent
