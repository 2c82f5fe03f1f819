// The deterministic automaton of one or more patterns, built state by state.
#include "platform/kitbag/lazy_dfa.h"

#include <string.h>

#include <algorithm>

namespace zt {

namespace {

// The longest prefix kept for skipping ahead: longer ones hardly skip better.
constexpr size_t kMaxPrefix = 64;

// Joins the patterns' programs into one nondeterministic automaton and searches a text for all of
// them in a single pass. Each deterministic state stands for a set of automaton states and is
// built when a text first reaches it; its transitions are then remembered in a table for later
// bytes and later searches. When the states reach their limit, all are dropped and building starts
// afresh. Searching therefore changes the object, and two searches on it must not run at once.
void appendWord(std::string& key, uint32_t word) { key.append(reinterpret_cast<const char*>(&word), sizeof word); }

}  // namespace

LazyDfa::LazyDfa(const std::vector<const PatternProgram*>& programs, size_t maxStates)
	: maxStates_(std::max<size_t>(maxStates, 4))
{
	for (uint32_t p = 0; p < programs.size(); p++) {
		const PatternProgram& program = *programs[p];
		auto stateBase = uint32_t(nfa_.size()), setBase = uint32_t(sets_.size());
		for (const PatternProgram::State& s : program.states)
			nfa_.push_back({s.op, s.next + stateBase, s.alt + stateBase, s.set + setBase, p});
		sets_.insert(sets_.end(), program.sets.begin(), program.sets.end());
		starts_.push_back(program.start + stateBase);
	}
	// Every match of a lone pattern starts with these bytes: where nothing is
	// under way, the search may jump to their next occurrence.
	if (programs.size() == 1) {
		// Follows the chain from the start while each state accepts exactly one byte: "abc+" gives
		// "abc", as a split comes next. A leading '^' gives no prefix.
		for (uint32_t s = starts_[0]; prefix_.size() < kMaxPrefix; s = nfa_[s].next) {
			if (nfa_[s].op != Op::Byte || sets_[nfa_[s].set].count() != 1)
				break;
			const std::bitset<256>& set = sets_[nfa_[s].set];
			for (unsigned b = 0; b < 256; b++)
				if (set.test(b))
					prefix_ += char(b);
		}
	}
	seen_.assign(nfa_.size(), 0);
	classify();
	flush();
	flushes_ = 0;
}

// Bytes that no set tells apart share a class, and a state's table has one
// entry per class instead of one per byte.
void LazyDfa::classify()
{
	std::fill(std::begin(classOf_), std::end(classOf_), 0);
	classCount_ = 1;
	// Each set splits the classes made so far into members and non-members. With the sets {a} and
	// {a,b}, the first leaves two classes, the second three: a, b and all the rest.
	for (const std::bitset<256>& set : sets_) {
		int16_t split[256][2];
		std::fill(&split[0][0], &split[0][0] + 512, int16_t(-1));
		size_t count = 0;
		for (unsigned b = 0; b < 256; b++) {
			int16_t& to = split[classOf_[b]][set.test(b)];
			if (to < 0)
				to = int16_t(count++);
			classOf_[b] = uint8_t(to);
		}
		classCount_ = count;
	}
}

// Invalidates every state id handed out before. The two states rebuilt here differ in whether '^'
// holds: initial_ is the text's start, idle_ a later position with no match under way. The seeds
// are filled again in between because closure() uses them up as its stack.
void LazyDfa::flush()
{
	if (!states_.empty())
		flushes_++;
	states_.clear();
	flags_.clear();
	next_.clear();
	index_.clear();
	std::vector<uint32_t> seeds(starts_), waiting, matched;
	closure(seeds, true, false, &waiting, &matched);
	initial_ = intern(std::move(waiting), std::move(matched), true);
	seeds = starts_;
	waiting.clear();
	matched.clear();
	closure(seeds, false, false, &waiting, &matched);
	idle_ = intern(std::move(waiting), std::move(matched), false);
}

void LazyDfa::closure(std::vector<uint32_t>& seeds, bool atStart, bool atEnd, std::vector<uint32_t>* waiting,
	std::vector<uint32_t>* matched)
{
	// Stamping visited states with a new number spares clearing seen_ on each call; only when the
	// counter wraps to 0 must old stamps be wiped.
	if (++generation_ == 0) {
		std::fill(seen_.begin(), seen_.end(), 0);
		generation_ = 1;
	}
	std::vector<uint32_t>& stack = seeds;
	while (!stack.empty()) {
		uint32_t s = stack.back();
		stack.pop_back();
		if (seen_[s] == generation_)
			continue;
		seen_[s] = generation_;
		const NfaState& state = nfa_[s];
		switch (state.op) {
		case Op::Byte:
			if (waiting)
				waiting->push_back(s);
			break;
		case Op::Split:
			stack.push_back(state.alt);
			stack.push_back(state.next);
			break;
		case Op::Begin:
			if (atStart)
				stack.push_back(state.next);
			break;
		case Op::End:
			// Whether the text ends here is not known yet, so the state waits: stepFrom() drops it
			// if another byte comes, matchedAtEnd() passes it if none does.
			if (atEnd)
				stack.push_back(state.next);
			else if (waiting)
				waiting->push_back(s);
			break;
		case Op::Match:
			matched->push_back(state.program);
			break;
		}
	}
	// Sorted lists make the same set give the same key in intern(), whatever order the states were
	// reached in.
	if (waiting)
		std::sort(waiting->begin(), waiting->end());
	std::sort(matched->begin(), matched->end());
	matched->erase(std::unique(matched->begin(), matched->end()), matched->end());
}

int32_t LazyDfa::intern(std::vector<uint32_t> waiting, std::vector<uint32_t> matched, bool atStart)
{
	std::string key(1, char(atStart));
	// The count marks where the waiting states end; without it, waiting {1,2} with no match and
	// waiting {1} with match 2 would share a key.
	appendWord(key, uint32_t(waiting.size()));
	for (uint32_t s : waiting)
		appendWord(key, s);
	for (uint32_t p : matched)
		appendWord(key, p);
	auto found = index_.find(key);
	if (found != index_.end())
		return found->second;
	auto id = int32_t(states_.size());
	uint8_t flags = (matched.empty() ? 0 : kMatches) | (waiting.empty() ? kDead : 0);
	states_.push_back({std::move(waiting), std::move(matched), atStart, false, {}});
	flags_.push_back(flags);
	next_.resize(next_.size() + classCount_, kUnknown);
	index_.emplace(std::move(key), id);
	statesBuilt_++;
	return id;
}

int32_t LazyDfa::stepFrom(int32_t from, uint8_t byte)
{
	// The state being left is copied out and interned again under a new id, as the flush destroys
	// it. The least limit of 4 has room for initial_, idle_, this state and its successor.
	if (states_.size() >= maxStates_) {
		DfaState kept = states_[size_t(from)];
		flush();
		from = intern(std::move(kept.waiting), std::move(kept.matched), kept.atStart);
	}
	std::vector<uint32_t> seeds, waiting, matched;
	for (uint32_t s : states_[size_t(from)].waiting)
		if (nfa_[s].op == Op::Byte && sets_[nfa_[s].set].test(byte))
			seeds.push_back(nfa_[s].next);
	// A match may also begin after this byte.
	seeds.insert(seeds.end(), starts_.begin(), starts_.end());
	closure(seeds, false, false, &waiting, &matched);
	int32_t to = intern(std::move(waiting), std::move(matched), false);
	// Written only after intern(), which may have grown the table by a row.
	next_[size_t(from) * classCount_ + classOf_[byte]] = to;
	return to;
}

// '$' holds at the text's end: what waits on an End state passes it.
const std::vector<uint32_t>& LazyDfa::matchedAtEnd(int32_t id)
{
	DfaState& state = states_[size_t(id)];
	if (!state.endKnown) {
		std::vector<uint32_t> seeds;
		for (uint32_t s : state.waiting)
			if (nfa_[s].op == Op::End)
				seeds.push_back(nfa_[s].next);
		// Passes on atStart because in an empty text '^' still holds after '$'. The result is
		// cached with the state and holds only the matches that needed the end.
		closure(seeds, state.atStart, true, nullptr, &state.matchedAtEnd);
		state.endKnown = true;
	}
	return state.matchedAtEnd;
}

bool LazyDfa::matchesAny(std::string_view text)
{
	std::vector<bool> found;
	run(text, &found, true);
	return std::find(found.begin(), found.end(), true) != found.end();
}

void LazyDfa::search(std::string_view text, std::vector<bool>* found) { run(text, found, false); }

void LazyDfa::run(std::string_view text, std::vector<bool>* found, bool stopAtFirst)
{
	found->assign(programCount(), false);
	size_t missing = programCount();
	// Notes the state's matches; true once the search may stop.
	auto note = [&](const std::vector<uint32_t>& programs) {
		for (uint32_t p : programs) {
			if (!(*found)[p]) {
				(*found)[p] = true;
				missing--;
			}
		}
		// With stopAtFirst the search ends at the first match, so the other patterns' entries may
		// be false without having been ruled out.
		return missing == 0 || (stopAtFirst && !programs.empty());
	};
	int32_t s = initial_;
	if (note(states_[size_t(s)].matched))
		return;
	const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
	size_t size = text.size();
	for (size_t i = 0; i < size; i++) {
		// Jumping is right only from idle_: in any other state a match may have begun in the bytes
		// already read.
		if (s == idle_ && !prefix_.empty()) {
			const void* at = ::memmem(bytes + i, size - i, prefix_.data(), prefix_.size());
			if (!at)
				return;  // every match starts with the prefix
			i = size_t(static_cast<const uint8_t*>(at) - bytes);
		}
		int32_t to = next_[size_t(s) * classCount_ + classOf_[bytes[i]]];
		s = to != kUnknown ? to : stepFrom(s, bytes[i]);
		if (uint8_t flags = flags_[size_t(s)]) {
			if ((flags & kMatches) && note(states_[size_t(s)].matched))
				return;
			// A dead state has no End state waiting either, so skipping the check at the text's
			// end loses no match.
			if (flags & kDead)
				return;  // nothing under way and no match may start: only '^' patterns
		}
	}
	note(matchedAtEnd(s));
}

}  // namespace zt
