// Finding the bytes every match of an automaton passes through.
#include "platform/kitbag/required_literal.h"

#include <algorithm>
#include <vector>

namespace zt {

namespace {

using Op = PatternProgram::Op;

// Each check walks the whole automaton once: a few of the longest runs are
// tried, which leaves compiling linear in the pattern for practical purposes.
constexpr size_t kMaxTries = 16;

// The one byte a Byte state takes, or -1 when it takes several (or is no Byte state).
int singleByte(const PatternProgram& program, uint32_t s)
{
	const PatternProgram::State& state = program.states[s];
	if (state.op != Op::Byte)
		return -1;
	const std::bitset<256>& set = program.sets[state.set];
	if (set.count() != 1)
		return -1;
	for (int b = 0; b < 256; b++)
		if (set.test(size_t(b)))
			return b;
	return -1;
}

// Whether the Match state can be reached from the start without passing
// through avoided. Every exit counts as passable ('^' and '$' included): a
// state found necessary here is necessary for every real match.
bool matchReachableAvoiding(const PatternProgram& program, uint32_t avoided, std::vector<char>& seen)
{
	std::fill(seen.begin(), seen.end(), 0);
	std::vector<uint32_t> stack{program.start};
	while (!stack.empty()) {
		uint32_t s = stack.back();
		stack.pop_back();
		if (s == avoided || seen[s])
			continue;
		seen[s] = 1;
		const PatternProgram::State& state = program.states[s];
		if (state.op == Op::Match)
			return true;
		stack.push_back(state.next);
		if (state.op == Op::Split)
			stack.push_back(state.alt);
	}
	return false;
}

}  // namespace

std::string requiredLiteral(const PatternProgram& program)
{
	size_t count = program.states.size();
	// A run: one-byte states, each the direct exit of the one before. Whoever
	// enters its first state takes all its bytes in a row: a Byte state has
	// one exit and nothing else between. Runs are measured from their ends
	// back (a run never loops onto itself: every loop goes through a Split).
	std::vector<int> bytes(count);
	for (uint32_t s = 0; s < count; s++)
		bytes[s] = singleByte(program, s);
	std::vector<uint32_t> runLength(count, 0);
	auto lengthOf = [&](uint32_t s) {
		std::vector<uint32_t> path;
		for (uint32_t at = s; bytes[at] >= 0 && runLength[at] == 0 && path.size() <= count;
			 at = program.states[at].next)
			path.push_back(at);
		for (auto it = path.rbegin(); it != path.rend(); ++it) {
			uint32_t next = program.states[*it].next;
			runLength[*it] = 1 + (bytes[next] >= 0 ? runLength[next] : 0);
		}
		return runLength[s];
	};
	std::vector<uint32_t> heads;
	for (uint32_t s = 0; s < count; s++)
		if (bytes[s] >= 0 && lengthOf(s) > 0)
			heads.push_back(s);
	std::stable_sort(heads.begin(), heads.end(), [&](uint32_t a, uint32_t b) { return runLength[a] > runLength[b]; });
	std::vector<char> seen(count);
	for (size_t i = 0; i < heads.size() && i < kMaxTries; i++) {
		if (matchReachableAvoiding(program, heads[i], seen))
			continue;
		std::string literal;
		for (uint32_t s = heads[i], n = runLength[s]; n > 0; s = program.states[s].next, n--)
			literal.push_back(char(bytes[s]));
		return literal;
	}
	return {};
}

}  // namespace zt
