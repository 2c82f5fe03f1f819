// One or more compiled patterns searched together in one pass over a text,
// each byte taken once by a deterministic automaton built from the patterns'
// automata as the texts need it. A built state remembers where each byte
// class leads, so a text like the ones before costs one table step a byte
// whatever the patterns; a state not built yet costs what the all-states
// search pays for that byte. The built states are bounded: when they are
// all used up they are thrown away and built again, so time stays linear in
// the text and memory bounded, whatever the patterns or the texts.
//
// Not safe for use from two threads at once: a search changes the cache.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kitbag/pattern_program.h"

namespace zt {

class LazyDfa {
public:
	// Built states kept before the cache starts over.
	static constexpr size_t kDefaultMaxStates = 1024;

	// The programs are copied; their order gives the indexes that search reports.
	explicit LazyDfa(const std::vector<const PatternProgram*>& programs, size_t maxStates = kDefaultMaxStates);

	// Whether any of the programs matches somewhere in text; stops at the first match.
	bool matchesAny(std::string_view text);
	// found[i] (resized to the programs' count) is set when program i matches
	// somewhere in text. One pass over the text for all of them.
	void search(std::string_view text, std::vector<bool>* found);

	size_t programCount() const { return starts_.size(); }
	// States built since the start (a measure of the cache's work), and how
	// often the cache started over.
	size_t statesBuilt() const { return statesBuilt_; }
	size_t flushes() const { return flushes_; }

private:
	using Op = PatternProgram::Op;
	struct NfaState {
		Op op;
		uint32_t next;
		uint32_t alt;
		uint32_t set;
		uint32_t program;  // Match only: whose
	};
	struct DfaState {
		std::vector<uint32_t> waiting;  // Byte and End states, sorted
		std::vector<uint32_t> matched;  // programs whose Match this state reached
		bool atStart = false;           // before the text's first byte
		bool endKnown = false;
		std::vector<uint32_t> matchedAtEnd;  // programs matched when the text ends here
	};
	static constexpr int32_t kUnknown = -1;
	// A state's flags, read on every byte beside the table.
	static constexpr uint8_t kMatches = 1;  // reached some program's Match
	static constexpr uint8_t kDead = 2;     // waits on nothing: no later match

	// stopAtFirst: matchesAny.
	void run(std::string_view text, std::vector<bool>* found, bool stopAtFirst);
	int32_t stepFrom(int32_t from, uint8_t byte);
	const std::vector<uint32_t>& matchedAtEnd(int32_t state);
	// Follows every byteless exit from the seeds; Byte and End states go to
	// waiting, reached Match states to matched.
	void closure(std::vector<uint32_t>& seeds, bool atStart, bool atEnd, std::vector<uint32_t>* waiting,
		std::vector<uint32_t>* matched);
	int32_t intern(std::vector<uint32_t> waiting, std::vector<uint32_t> matched, bool atStart);
	void flush();
	void classify();

	std::vector<NfaState> nfa_;
	std::vector<std::bitset<256>> sets_;
	std::vector<uint32_t> starts_;  // per program
	// The bytes every match of the one program starts with (none for several).
	std::string prefix_;

	uint8_t classOf_[256];
	size_t classCount_ = 0;

	size_t maxStates_;
	std::vector<DfaState> states_;
	std::vector<uint8_t> flags_;  // per state
	std::vector<int32_t> next_;   // states_ x classCount_
	std::unordered_map<std::string, int32_t> index_;
	int32_t initial_ = kUnknown;
	int32_t idle_ = kUnknown;  // nothing in progress, after the first byte
	std::vector<uint32_t> seen_;
	uint32_t generation_ = 0;
	size_t statesBuilt_ = 0;
	size_t flushes_ = 0;
};

}  // namespace zt
