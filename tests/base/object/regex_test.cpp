// Compiled regular expressions: POSIX extended syntax over whole byte strings,
// and a failed compile that matches nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "base/object/regex.h"

namespace {

using namespace std::string_literals;

struct MatchCase {
	std::string pattern;
	std::string text;
	bool matches;
};

// Shown as the pattern and the text (control bytes as \xNN), never as the
// case's bytes.
void PrintTo(const MatchCase& c, std::ostream* out)
{
	auto quoted = [out](const std::string& text) {
		*out << '"';
		for (unsigned char ch : text) {
			if (std::isprint(ch)) {
				*out << ch;
			} else {
				static const char digits[] = "0123456789abcdef";
				*out << "\\x" << digits[ch >> 4] << digits[ch & 15];
			}
		}
		*out << '"';
	};
	quoted(c.pattern);
	*out << " on ";
	quoted(c.text);
}

// A test name of the case's place and the pattern's letters and digits.
std::string caseName(const testing::TestParamInfo<MatchCase>& info)
{
	std::string name = std::to_string(info.index) + "_";
	for (char ch : info.param.pattern)
		if (std::isalnum(static_cast<unsigned char>(ch)) && name.size() < 32)
			name += ch;
	return name;
}

class RegexMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatch, AnswersWhetherTheExpressionMatches)
{
	const MatchCase& c = GetParam();
	ref<Regex> re = newRegex(c.pattern);
	ASSERT_FALSE(re->failed()) << re->errorText();
	EXPECT_EQ(re->match(c.text), c.matches) << "pattern " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexMatch,
	testing::Values(
		// extended syntax: + ? | {} and groups without backslashes
		MatchCase{"fail(ed|ure)", "login failure for admin", true}, MatchCase{"ab+c", "xxabbbcxx", true},
		MatchCase{"ab+c", "xxacxx", false}, MatchCase{"^colou?r$", "color", true},
		MatchCase{"[0-9]{3}", "port 16", false}, MatchCase{"[0-9]{3}", "port 162", true},
		MatchCase{"\\(x\\)", "f(x)", true},
		// a search anywhere in the text, case counts
		MatchCase{"link down", "eth0: link down", true}, MatchCase{"LINK", "eth0: link down", false},
		MatchCase{"^$", "", true}, MatchCase{"x", "", false},
		// NUL bytes are part of the text: what follows one is still searched
		MatchCase{"down", "eth0\0link down"s, true}, MatchCase{"down$", "link\0down"s, true},
		MatchCase{"^link$", "link\0"s, false}),
	caseName);

TEST(Regex, KeepsItsPattern) { EXPECT_EQ(newRegex("a|b")->pattern(), "a|b"); }

TEST(Regex, AnUncompilablePatternIsFlaggedAndMatchesNothing)
{
	for (const std::string& bad : std::vector<std::string>{"a(", "[z-a]", "x{2,1}", "a\0b"s}) {
		ref<Regex> re = newRegex(bad);
		EXPECT_TRUE(re->failed()) << bad;
		EXPECT_FALSE(re->errorText().empty()) << bad;
		EXPECT_FALSE(re->match("")) << bad;
		EXPECT_FALSE(re->match(bad)) << bad;
		EXPECT_FALSE(re->match("a")) << bad;
	}
}

TEST(Regex, ACompiledPatternHasNoErrorText)
{
	ref<Regex> re = newRegex("ok");
	EXPECT_FALSE(re->failed());
	EXPECT_EQ(re->errorText(), "");
}

TEST(Regex, AViewIsSearchedOnlyWithinItsBounds)
{
	// The text after the view must not be seen, nor stop the search early.
	std::string whole = "abc-def";
	ref<Regex> re = newRegex("def");
	EXPECT_FALSE(re->match(std::string_view(whole).substr(0, 5)));
	EXPECT_TRUE(re->match(std::string_view(whole).substr(4)));
	EXPECT_FALSE(newRegex("c$")->match(std::string_view(whole).substr(0, 2)));
	EXPECT_FALSE(re->match(std::string_view()));
}

// Patterns that no automaton matches (back-references), escapes that mean
// something else elsewhere, and patterns whose automaton would be too big to
// walk quickly are refused with the reason; heavy repetition that stays
// within bounds compiles and matches.
TEST(Regex, PatternsTheLinearMatcherCannotTakeAreRefusedWithTheReason)
{
	const struct {
		const char* pattern;
		const char* reason;  // "" for a pattern that compiles
	} cases[] = {
		{"(a|aa)+\\1", "back-reference \\1 not allowed"},
		{"\\w+ failed", "unknown escape \\w"},
		{"\\bdown\\b", "unknown escape \\b"},
		{"a{1,30000}", "repetition bound above 255"},
		{"(a{1,255}){1,255}", "pattern needs more than 4096 matcher states"},
		{"a{1,255}", ""},
		{"a+*", ""},
		{"a++++++++++++++++++++", ""},
		{"((((((((a+)+)+)+)+)+)+)+)+", ""},
		{"^[0-9.]+: <[0-9]+>.*(error|fail(ed|ure)?)", ""},
		{"[]{}[:digit:]]{1,10}x{2}", ""},
		{"\\{1,5\\}{3}", ""},
	};
	for (const auto& c : cases) {
		ref<Regex> re = newRegex(c.pattern);
		EXPECT_EQ(re->errorText(), c.reason) << c.pattern;
		EXPECT_EQ(re->failed(), *c.reason != 0) << c.pattern;
	}
	EXPECT_TRUE(newRegex("(a{1,20}){1,9}b")->match("xaaaab"));
	EXPECT_TRUE(newRegex("^(a|b)+\\{1,5\\}{3}$")->match("ab{1,5}}}"));
}

}  // namespace
