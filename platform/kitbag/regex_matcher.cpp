// Searching bytes for a pattern, all automaton states at once.
#include "platform/kitbag/regex_matcher.h"

namespace zt {

using Op = PatternProgram::Op;

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern, std::string* error)
{
	auto program = compilePattern(pattern, error);
	if (!program)
		return nullptr;
	return std::unique_ptr<RegexMatcher>(new RegexMatcher(std::move(*program)));
}

bool RegexMatcher::matches(std::string_view text) const { return PatternSearch(*this).feed(text); }

PatternSearch::PatternSearch(const RegexMatcher& matcher) : program_(matcher.program())
{
	size_t states = program_.states.size();
	buffer_.assign(states * 5 + 1, 0);
	seen_ = buffer_.data();
	current_ = {seen_ + states, 0};
	next_ = {current_.items + states, 0};
	stack_ = next_.items + states;
	generation_++;
	reach(&current_, program_.start, false);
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
	next_.size = 0;
	for (size_t i = 0; i < current_.size; i++) {
		const PatternProgram::State& state = program_.states[current_.items[i]];
		if (state.op == Op::Byte && program_.sets[state.set].test(byte))
			reach(&next_, state.next, false);
	}
	// A match may also begin after this byte.
	reach(&next_, program_.start, false);
	std::swap(current_, next_);
}

// '$' holds here: what waits on an End state passes it, without changing
// the search (more bytes may come and move the end).
void PatternSearch::checkEnd()
{
	generation_++;
	for (size_t i = 0; i < current_.size && !matched_; i++) {
		const PatternProgram::State& state = program_.states[current_.items[i]];
		if (state.op == Op::End)
			reach(nullptr, state.next, true);
	}
}

void PatternSearch::reach(List* list, uint32_t from, bool atEnd)
{
	size_t depth = 0;
	stack_[depth++] = from;
	while (depth > 0) {
		uint32_t s = stack_[--depth];
		if (seen_[s] == generation_)
			continue;
		seen_[s] = generation_;
		const PatternProgram::State& state = program_.states[s];
		switch (state.op) {
		case Op::Byte:
			if (list)
				list->push(s);
			break;
		case Op::Split:
			stack_[depth++] = state.alt;
			stack_[depth++] = state.next;
			break;
		case Op::Begin:
			if (atStart_)
				stack_[depth++] = state.next;
			break;
		case Op::End:
			if (atEnd)
				stack_[depth++] = state.next;
			else if (list)
				list->push(s);
			break;
		case Op::Match:
			matched_ = true;
			break;
		}
	}
}

}  // namespace zt
