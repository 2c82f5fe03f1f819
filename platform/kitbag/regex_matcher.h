// One compiled pattern (a probe's expect pattern, a syslog rule's), and the
// running search of it over bytes that may arrive in pieces. The search keeps
// every automaton state alive at once and takes each byte only once, however
// the bytes are split: its cost is bounded by (states x bytes) whatever the
// pattern, so no pattern can hold a program's only thread for long. A whole
// text is searched by the pattern's lazily built deterministic automaton
// instead: the same answer, one table step a byte once its states are built.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kitbag/lazy_dfa.h"
#include "platform/kitbag/pattern_program.h"

namespace zt {

class RegexMatcher {
public:
	// nullptr with the reason in *error when the pattern does not compile.
	static std::unique_ptr<RegexMatcher> compile(const std::string& pattern, std::string* error);

	// Whether the pattern matches somewhere in text (NUL bytes included).
	// A text without the pattern's required bytes is turned down by a
	// substring search before the automaton reads a byte of it.
	// Searched by the deterministic automaton; by the all-states search
	// while another thread holds the automaton.
	bool matches(std::string_view text) const;

	const PatternProgram& program() const { return program_; }
	// The bytes every match contains in a row; empty when there are none.
	const std::string& requiredBytes() const { return required_; }

private:
	explicit RegexMatcher(PatternProgram program);
	PatternProgram program_;
	std::string required_;
	mutable std::mutex dfaLock_;
	mutable std::unique_ptr<LazyDfa> dfa_;  // built at the first search
};

// A search for one pattern in a text that arrives in pieces: a match may
// start at any byte and span pieces; '^' is the text's first byte and '$'
// the end of what arrived so far, as if the whole text were matched anew.
class PatternSearch {
public:
	explicit PatternSearch(const RegexMatcher& matcher);
	// The lists point into the search's own buffer.
	PatternSearch(const PatternSearch&) = delete;
	PatternSearch& operator=(const PatternSearch&) = delete;
	// Takes the next piece (may be empty); true once the pattern has matched
	// the text up to the end of a piece.
	bool feed(std::string_view data);
	bool matched() const { return matched_; }

private:
	// A list of states held in a part of the search's one buffer.
	struct List {
		uint32_t* items;
		size_t size;
		void push(uint32_t state) { items[size++] = state; }
	};
	// Adds state and everything it reaches without a byte to list (none:
	// only a match counts).
	void reach(List* list, uint32_t state, bool atEnd);
	void step(uint8_t byte);
	void checkEnd();

	// Automata up to this size (most patterns: "^HTTP/1\\." has 9 states)
	// search in the search's own storage, with no allocation.
	static constexpr size_t kInlineStates = 24;
	// Words of storage per state: seen, two lists and two stack entries.
	static constexpr size_t kWordsPerState = 5;

	const PatternProgram& program_;
	// One piece of storage per search, cut into the parts below at their
	// largest sizes: a state enters a list once per position, and the stack
	// holds at most both exits of every state plus the one it started from.
	uint32_t inline_[kInlineStates * kWordsPerState + 1];
	std::unique_ptr<uint32_t[]> heap_;  // for larger automata
	uint32_t* seen_;                    // per state: the generation that last reached it
	List current_;                      // Byte and End states waiting at this position
	List next_;
	uint32_t* stack_;  // states still to follow in reach()
	uint32_t generation_ = 0;
	bool atStart_ = true;  // no byte taken yet
	bool matched_ = false;
};

}  // namespace zt
