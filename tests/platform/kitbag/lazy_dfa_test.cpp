// The deterministic automaton built as texts need it: it answers as the
// all-states search does, for one pattern and for several searched in one
// pass, with a cache small enough to start over many times, and a text met
// again costs no new state.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/kitbag/lazy_dfa.h"
#include "platform/kitbag/regex_matcher.h"

namespace {

using zt::LazyDfa;
using zt::PatternProgram;
using zt::PatternSearch;
using zt::RegexMatcher;

// The order matters: compiled() keeps it, and the tests use a matcher's index to name its pattern
// when a check fails.
const std::vector<std::string> kPatterns = {
	"sshd.*Failed password",
	"^<13>",
	"link (up|down)$",
	"a$|b",
	"x|^y",
	"(^|,)id=[0-9]+",
	"[Ee]rror: [a-z]+ [0-9]{2,3}",
	"(a|b)*abb",
	"^$",
	"$",
	"",
	"\\.\\.\\.",
	"kernel: .*eth[0-9]",
};

// Texts made of the patterns' own pieces, so that many almost match.
std::vector<std::string> texts()
{
	// The NUL piece needs its explicit length, since a plain "\0" literal would give an empty
	// string.
	const std::vector<std::string> pieces = {"sshd", " Failed ", "password", "<13>", "link ", "up", "down", "a", "b",
		"x", "y", ",id=", "42", "Error: ", "disk ", "123", "...", "kernel: ", "eth", "0", std::string("\0", 1), "\n"};
	std::vector<std::string> out = {"", "a", "y", "sshd Failed password", "link up", "<13>kernel: eth0"};
	// The fixed seed makes each call return the same 406 texts, 6 written out and 400 random, so a
	// failure can be repeated.
	std::mt19937 random(7);
	for (int i = 0; i < 400; i++) {
		std::string text;
		// Takes 0 to 11 pieces, so some random texts may be empty.
		for (size_t n = random() % 12; n > 0; n--)
			text += pieces[random() % pieces.size()];
		out.push_back(text);
	}
	return out;
}

// The returned vector owns the matchers. Tests pass their programs to LazyDfa by pointer, so they
// keep the vector in a local variable.
std::vector<std::unique_ptr<RegexMatcher>> compiled()
{
	std::vector<std::unique_ptr<RegexMatcher>> out;
	for (const std::string& p : kPatterns) {
		std::string error;
		out.push_back(RegexMatcher::compile(p, &error));
		EXPECT_TRUE(out.back()) << p << ": " << error;
	}
	return out;
}

// A new search for every text, because one that has matched stays matched and would answer true
// for the next text too.
bool searchedByAllStates(const RegexMatcher& m, const std::string& text) { return PatternSearch(m).feed(text); }

TEST(LazyDfaTest, OnePatternAnswersAsTheAllStatesSearch)
{
	auto matchers = compiled();
	for (size_t cache : {size_t(4), LazyDfa::kDefaultMaxStates}) {
		for (const auto& m : matchers) {
			// One automaton serves all the texts of a pattern, so states left by earlier texts, or
			// a cache that started over in between, must not change a later answer.
			LazyDfa dfa({&m->program()}, cache);
			for (const std::string& text : texts()) {
				// The loop variable is a reference into the vector, so the pointer difference is
				// the pattern's index.
				ASSERT_EQ(dfa.matchesAny(text), searchedByAllStates(*m, text))
					<< "cache " << cache << ", /" << kPatterns[&m - &matchers[0]] << "/ in \"" << text << "\"";
			}
		}
	}
}

TEST(LazyDfaTest, SeveralPatternsInOnePassAnswerAsEachAlone)
{
	auto matchers = compiled();
	std::vector<const PatternProgram*> programs;
	for (const auto& m : matchers)
		programs.push_back(&m->program());
	for (size_t cache : {size_t(4), size_t(64), LazyDfa::kDefaultMaxStates}) {
		LazyDfa dfa(programs, cache);
		std::vector<bool> found;
		for (const std::string& text : texts()) {
			// The same vector is passed for each text, so a result left over from the text before
			// would show up as a wrong answer.
			dfa.search(text, &found);
			ASSERT_EQ(found.size(), matchers.size());
			for (size_t i = 0; i < matchers.size(); i++) {
				ASSERT_EQ(found[i], searchedByAllStates(*matchers[i], text))
					<< "cache " << cache << ", /" << kPatterns[i] << "/ in \"" << text << "\"";
			}
		}
		if (cache == 4) {
			// Guards the test itself: 13 patterns in one pass should not fit in 4 states, and
			// without a flush the restart path would go untested.
			EXPECT_GT(dfa.flushes(), 0u) << "the small cache started over";
		}
	}
}

TEST(LazyDfaTest, ATextMetAgainBuildsNoState)
{
	auto matchers = compiled();
	std::vector<const PatternProgram*> programs;
	for (const auto& m : matchers)
		programs.push_back(&m->program());
	LazyDfa dfa(programs);
	std::string text = "<13>Dec 14 20:00:00 gate sshd[812]: Accepted password for root from 10.0.0.9";
	while (text.size() < 4096)
		text += " filler of a long message";
	std::vector<bool> found;
	dfa.search(text, &found);
	size_t built = dfa.statesBuilt();
	dfa.search(text, &found);
	// The first pass may build as many states as it needs; the second must find them all in the
	// cache. That also needs zero flushes, as a cache that started over could have dropped states
	// and built them again.
	EXPECT_EQ(dfa.statesBuilt(), built);
	EXPECT_EQ(dfa.flushes(), 0u);
}

}  // namespace
