// A pattern (POSIX extended syntax, bytes, C locale) compiled into a
// Thompson automaton: a list of states that a matcher walks all at once, so
// that matching costs at most (states x bytes) whatever the pattern. Only
// regular constructs compile: back-references are refused. No matching here.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt {

struct PatternProgram {
	// Automata larger than this are refused: matching touches every state
	// per byte at worst, and runs on a program's only event loop.
	static constexpr size_t kMaxStates = 4096;

	enum class Op : uint8_t {
		Byte,   // consumes one byte of bytes[set], then goes to next
		Split,  // goes to next and to alt without consuming
		Begin,  // passes to next only before the first byte of the text ('^')
		End,    // passes to next only after the last byte received so far ('$')
		Match,
	};
	struct State {
		Op op = Op::Match;
		uint32_t next = 0;
		uint32_t alt = 0;  // Split only
		uint32_t set = 0;  // Byte only: index into sets
	};

	std::vector<State> states;
	std::vector<std::bitset<256>> sets;
	uint32_t start = 0;
};

// nullopt with the reason in *error when pattern does not read, uses a
// construct that is not regular, or needs more than kMaxStates states.
std::optional<PatternProgram> compilePattern(const std::string& pattern, std::string* error);

}  // namespace zt
