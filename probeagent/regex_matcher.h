// One compiled expect pattern of a probe, and the running search of it over
// the bytes a stage receives. The search keeps every automaton state alive at
// once and takes each byte only once, however the bytes are split into
// pieces: its cost is bounded by (states x bytes), so a pattern can never
// hold the agent's only thread past the probes' time-outs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probeagent/pattern_program.h"

namespace probeagent {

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
	// Takes the next piece (may be empty); true once the pattern has matched
	// the text up to the end of a piece.
	bool feed(std::string_view data);
	bool matched() const { return matched_; }

private:
	// Adds state and everything it reaches without a byte to list.
	void reach(std::vector<uint32_t>& list, uint32_t state, bool atEnd);
	void step(uint8_t byte);
	void checkEnd();

	const PatternProgram& program_;
	std::vector<uint32_t> current_;  // Byte and End states waiting at this position
	std::vector<uint32_t> next_;
	std::vector<uint32_t> stack_;
	std::vector<uint32_t> seen_;  // per state: the generation that last reached it
	uint32_t generation_ = 0;
	bool atStart_ = true;  // no byte taken yet
	bool matched_ = false;
};

}  // namespace probeagent
