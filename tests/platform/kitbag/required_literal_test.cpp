// The bytes a pattern's every match must contain, and the substring search
// that turns texts without them down before the automaton: over patterns
// where such bytes are easy to get wrong, a match with that search agrees
// with the automaton alone on every text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kitbag/regex_matcher.h"
#include "platform/kitbag/required_literal.h"

namespace {

using zt::PatternSearch;
using zt::RegexMatcher;

struct Case {
	std::string pattern;
	std::string required;  // what the search looks for first
	std::vector<std::string> texts;
};

const std::vector<Case>& cases()
{
	static const std::vector<Case> all = {
		{"never-seen-7[a-z]+", "never-seen-7", {"x never-seen-7a", "never-seen-7", "never-seen-", "never-seen-77"}},
		{"link (up|down)", "link ", {"eth0 link up", "link dow", "link  up", "LINK up", "linkup"}},
		// Alternation: neither side's bytes are required, the shared tail is.
		{"(error|fail)ed", "ed", {"failed", "errored", "erred", "ed", "fail ed"}},
		{"error|warning", "", {"error", "warning", "warn"}},
		// Optional parts give nothing; what stays around them does (the first of equals).
		{"colou?r", "colo", {"color", "colour", "colouur", "colr"}},
		{"ab(cd)?ef", "ab", {"abef", "abcdef", "abcef", "ab ef"}},
		{"(abc)*x", "x", {"x", "abcabcx", "abcab", ""}},
		{"(abc)+x", "abc", {"abcx", "abcabcx", "abx", "abc x"}},
		{"a{2}b", "aab", {"aab", "ab", "xaaab"}},
		{"a{0}b", "b", {"b", "ab", "a"}},
		// Case: a class of both cases is no single byte; no flag exists for it.
		{"[Ll]ink down", "ink down", {"Link down", "link down", "LINK DOWN", "ink down"}},
		{"[[:upper:]]RROR", "RROR", {"ERROR", "eRROR", "RROR"}},
		// Anchors add no bytes and remove none.
		{"^<13>", "<13>", {"<13>Dec", "x<13>", "<13"}},
		{"down$", "down", {"link down", "link down ", "down"}},
		{"^$", "", {"", "x"}},
		{"x$y", "x", {"x", "xy", "y"}},
		{"a^b", "a", {"ab", "a^b", "b"}},
		// Classes and the dot are several bytes each; a class of one is a byte.
		{"ab.cd", "ab", {"abxcd", "abcd", "ab\ncd"}},
		{"[a]bc", "abc", {"abc", "bc", "xabc"}},
		{"[^a]bc", "bc", {"xbc", "abc", "bc"}},
		{"\\.conf", ".conf", {"a.conf", "aconf"}},
		// NUL bytes count as bytes of the text.
		{std::string("a\0b", 3), std::string("a\0b", 3), {std::string("xa\0b", 4), "ab", std::string("a\0", 2)}},
		{"(a|b)(c|d)", "", {"ad", "bc", "ab"}},
		{"x(y|z)*w", "x", {"xw", "xyzw", "xy", "w"}},
	};
	return all;
}

TEST(RequiredLiteralTest, IsTheLongestRunEveryMatchContains)
{
	for (const Case& c : cases()) {
		std::string error;
		auto m = RegexMatcher::compile(c.pattern, &error);
		ASSERT_TRUE(m) << c.pattern << ": " << error;
		EXPECT_EQ(m->requiredBytes(), c.required) << c.pattern;
	}
}

TEST(RequiredLiteralTest, MatchingWithTheSubstringSearchAgreesWithTheAutomatonAlone)
{
	size_t turnedDown = 0;
	for (const Case& c : cases()) {
		std::string error;
		auto m = RegexMatcher::compile(c.pattern, &error);
		ASSERT_TRUE(m) << c.pattern << ": " << error;
		for (const std::string& text : c.texts) {
			bool alone = PatternSearch(*m).feed(text);
			EXPECT_EQ(m->matches(text), alone) << c.pattern << " over \"" << text << "\"";
			turnedDown += !c.required.empty() && text.find(c.required) == std::string::npos;
		}
	}
	EXPECT_GT(turnedDown, 10u) << "the table must give the substring search texts to turn down";
}

}  // namespace
