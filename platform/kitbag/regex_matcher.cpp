// Searching bytes for a pattern, all automaton states at once.
#include "platform/kitbag/regex_matcher.h"

#include <string.h>

#include <algorithm>

#include "platform/kitbag/required_literal.h"

namespace zt {

using Op = PatternProgram::Op;

namespace {

// States one pattern's automaton keeps: a few hundred cover the texts a
// probe or a rule meets, in a few hundred kilobytes at most.
constexpr size_t kDfaStates = 256;

}  // namespace

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern, std::string* error)
{
	auto program = compilePattern(pattern, error);
	if (!program)
		return nullptr;
	return std::unique_ptr<RegexMatcher>(new RegexMatcher(std::move(*program)));
}

RegexMatcher::RegexMatcher(PatternProgram program) : program_(std::move(program)), required_(requiredLiteral(program_))
{
}

bool RegexMatcher::matches(std::string_view text) const
{
	if (!required_.empty() &&
		(text.size() < required_.size() || !::memmem(text.data(), text.size(), required_.data(), required_.size())))
		return false;
	std::unique_lock<std::mutex> lock(dfaLock_, std::try_to_lock);
	if (!lock.owns_lock())
		return PatternSearch(*this).feed(text);
	if (!dfa_)
		dfa_ = std::make_unique<LazyDfa>(std::vector<const PatternProgram*>{&program_}, kDfaStates);
	return dfa_->matchesAny(text);
}

PatternSearch::PatternSearch(const RegexMatcher& matcher) : program_(matcher.program())
{
	size_t states = program_.states.size();
	size_t words = states * kWordsPerState + 1;
	if (states > kInlineStates)
		heap_ = std::make_unique<uint32_t[]>(words);
	seen_ = heap_ ? heap_.get() : inline_;
	std::fill(seen_, seen_ + states, 0);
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
