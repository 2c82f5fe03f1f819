// Patterns read into automata and searched a byte at a time: what they
// match over raw bytes, what is refused and why, and searches fed in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kitbag/regex_matcher.h"

namespace {

using zt::PatternSearch;
using zt::RegexMatcher;

bool matches(const std::string& pattern, const std::string& text)
{
	std::string error;
	auto m = RegexMatcher::compile(pattern, &error);
	EXPECT_TRUE(m) << pattern << ": " << error;
	return m && m->matches(text);
}

TEST(RegexMatcherTest, MatchesExtendedPatternsOverRawBytes)
{
	struct Case {
		std::string pattern;
		std::string text;
		bool match;
	};
	const Case cases[] = {
		{"^HTTP/1\\.", "HTTP/1.0 200 OK\r\n", true},
		{"^HTTP/1\\.", "HTTP/1x", false},
		{"^HTTP/1\\.", "xHTTP/1.", false},
		{"^220.*SMTP", "220 mail.example ESMTP ready\r\n", true},
		{"^\\+OK ", "+OK POP3\r\n", true},
		{"^(a|b)+c{2}$", "ababcc", true},
		{"^(a|b)+c{2}$", "ababccc", false},
		{"^a{2,3}$", "aaaa", false},
		{"^a{2,}$", "aaaa", true},
		{"^a{,1}b", "b", true},
		{"^(ab){0}c", "c", true},
		{"x|^y", "zy", false},
		{"x|^y", "yz", true},
		{"a$|b", "ab", true},
		{"a$", "ab", false},
		{"^$", "", true},
		{"(^|,)id=[0-9]+", "name=x,id=42", true},
		{"^[[:digit:]]{3}[[:space:]]", "250 ok", true},
		{"^[^0-9]", "7", false},
		{"^[]a]+$", "]a]", true},
		{"^[a-]+$", "a-a", true},
		{"^[[.-.]x]$", "-", true},
		{"^(a*)*b", "aaab", true},
		{"2)", "x2)", true},
		// NUL bytes do not end the subject, and may be asked for.
		{"tail$", std::string("\0\0head\0tail", 11), true},
		{std::string("^a\0b", 4), std::string("a\0b", 3), true},
		{"^\x03"
		 "D",
			std::string("\x03\x44\x00\x14", 4), true},
		{"^.", std::string("\xe9\x1f\x00\x01", 4), true},
		{"^.", std::string("\0", 1), false},
		{"^.", "", false},
		{"", "", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(matches(c.pattern, c.text), c.match) << c.pattern << " in " << c.text;
}

// Patterns that do not read, that are not regular (a back-reference makes
// the C library backtrack for minutes), or whose automaton would be too big
// to walk on a program's only thread are refused with the reason.
TEST(RegexMatcherTest, RefusesPatternsThatAreBadOrNotRegular)
{
	struct Case {
		std::string pattern;
		const char* problem;  // "" for a pattern that compiles
	};
	const Case cases[] = {
		{"(a*)*\\1", "back-reference \\1 not allowed"},
		{"^((a)(b\\2)*)\\1$", "back-reference \\2 not allowed"},
		{"(x+x+)+\\9", "back-reference \\9 not allowed"},
		{"\\w+", "unknown escape \\w"},
		{"\\<word", "unknown escape \\<"},
		{"(", "unmatched ("},
		{"(a|(b)", "unmatched ("},
		{"[abc", "unmatched ["},
		{"a\\", "trailing backslash"},
		{"*a", "repetition '*' with nothing before it"},
		{"a|+", "repetition '+' with nothing before it"},
		{"a{2,1}", "repetition bounds in the wrong order"},
		{"a{2", "unmatched {"},
		{"a{", "unmatched {"},
		{"a{x}", "bad repetition bound"},
		{"[z-a]", "range z-a in the wrong order"},
		{"[[:vowel:]]", "unknown character class [:vowel:]"},
		{"[[.space.]]", "unknown collating element [.space.]"},
		{"(z)+*{33}", "repetition of a repetition"},
		{"a{2}{3}", "repetition of a repetition"},
		{"a{256}", "repetition bound above 255"},
		{"a{1,300}", "repetition bound above 255"},
		{"a{99999999999}", "repetition bound above 255"},
		{"((a{200}){200})", "pattern needs more than 4096 matcher states"},
		{"(((((a|b){9}){9}){9}){9})", "pattern needs more than 4096 matcher states"},
		{std::string(5000, 'a'), "pattern longer than 4096 bytes"},
		{"^220[ -]", ""},
		{"^HTTP/1\\.[01] [0-9]{3}", ""},
		{"a*?", ""},
		{"a*+", ""},
		{"^1" + std::string(60, '+'), ""},
		{"[+{]+", ""},
		{"\\++", ""},
		{"[\\1]", ""},
		{"(ab){2,4}c{16}", ""},
		{"a(.{255}){15}c", ""},
	};
	for (const Case& c : cases) {
		std::string error;
		auto compiled = RegexMatcher::compile(c.pattern, &error);
		EXPECT_EQ(error, c.problem) << c.pattern.substr(0, 40);
		EXPECT_EQ(compiled != nullptr, std::string(c.problem).empty()) << c.pattern.substr(0, 40);
	}
}

// A search fed piece by piece answers what matching the whole text so far
// would: matches that span pieces count, '$' is the end of what came so far.
TEST(RegexMatcherTest, ASearchFedInPiecesAgreesWithTheWholeText)
{
	struct Case {
		std::string pattern;
		std::vector<std::string> pieces;
	};
	const Case cases[] = {
		{"^HTTP/1\\.", {"HT", "TP", "/1", ".1"}},
		{"SMTP", {"220 mail ES", "MT", "P"}},
		{"ok$", {"o", "k", "x"}},
		{"^a+$", {"a", "a", "b", "a"}},
		{"^(a|aa)*c", {"aaaa", "aaa", "c"}},
		{"x.{3}y", {"x12", "3", "yy"}},
	};
	for (const Case& c : cases) {
		std::string error;
		auto m = RegexMatcher::compile(c.pattern, &error);
		ASSERT_TRUE(m) << c.pattern << ": " << error;
		PatternSearch search(*m);
		std::string whole;
		bool matchedBefore = false;
		for (const std::string& piece : c.pieces) {
			whole += piece;
			bool matched = search.feed(piece);
			// Once matched a search stays matched; before that it agrees with the whole text.
			EXPECT_EQ(matched, matchedBefore || m->matches(whole)) << c.pattern << " after \"" << whole << "\"";
			matchedBefore = matched;
		}
	}
}

}  // namespace
