// One compiled pattern (a probe's expect pattern, a syslog rule's), and the
// running search of it over bytes that may arrive in pieces. The search keeps
// every automaton state alive at once and takes each byte only once, however
// the bytes are split: its cost is bounded by (states x bytes) whatever the
// pattern, so no pattern can hold a program's only thread for long.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kitbag/pattern_program.h"

namespace zt {

class RegexMatcher {
public:
	// nullptr with the reason in *error when the pattern does not compile.
	static std::unique_ptr<RegexMatcher> compile(const std::string& pattern, std::string* error);

	// Whether the pattern matches somewhere in text (NUL bytes included).
	bool matches(std::string_view text) const;

	const PatternProgram& program() const { return program_; }

private:
	explicit RegexMatcher(PatternProgram program) : program_(std::move(program)) {}
	PatternProgram program_;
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

	const PatternProgram& program_;
	// One allocation per search, cut into the parts below at their largest
	// sizes: a state enters a list once per position, and the stack holds at
	// most both exits of every state plus the one it started from.
	std::vector<uint32_t> buffer_;
	uint32_t* seen_;  // per state: the generation that last reached it
	List current_;    // Byte and End states waiting at this position
	List next_;
	uint32_t* stack_;  // states still to follow in reach()
	uint32_t generation_ = 0;
	bool atStart_ = true;  // no byte taken yet
	bool matched_ = false;
};

}  // namespace zt
