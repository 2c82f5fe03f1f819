// The send-and-expect script: patterns, stage steps, the per-stage limit.
#include <gtest/gtest.h>

#include "probeagent/agent_keys.h"
#include "probeagent/expect_stages.h"

namespace {

using namespace probeagent;
using Outcome = ExpectStages::Step::Outcome;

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
// to walk within a probe's time-out are refused with the reason.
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

zt::message script(std::vector<std::pair<uint32_t, std::string>> fields)
{
	zt::message m;
	for (auto& [key, text] : fields)
		m.insert(key, text);
	return m;
}

// One feed and what it should give.
struct Feed {
	std::string data;
	Outcome outcome;
	std::string send;
};

void play(const zt::message& request, bool connectOnly, const std::vector<Feed>& feeds, const char* name)
{
	// One small cache for every script: patterns come back from it, and leave
	// it, between the scripts, and each must step as if compiled afresh.
	static PatternCache patterns(3);
	ExpectStages stages;
	ASSERT_EQ(stages.load(request, connectOnly, patterns), "") << name;
	for (size_t i = 0; i < feeds.size(); i++) {
		auto step = stages.feed(feeds[i].data);
		EXPECT_EQ(step.outcome, feeds[i].outcome) << name << ", feed " << i;
		EXPECT_EQ(step.send, feeds[i].send) << name << ", feed " << i;
	}
}

TEST(ExpectStagesTest, StepsThroughTheStagesOfAScript)
{
	// The connection coming up is a feed of nothing.
	play(script({{AGENT_SEND1, "HEAD / HTTP/1.0\r\n\r\n"}, {AGENT_EXPECT1, "^HTTP/1\\."}}), false,
		{{"", Outcome::Wait, ""}, {"HTT", Outcome::Wait, ""}, {"P/1.1 200", Outcome::Finish, ""}},
		"http, reply in fragments");
	play(script({{AGENT_EXPECT1, "^220 .*"}, {AGENT_SEND2, "USER admin\r\n"}, {AGENT_EXPECT2, "^331"}}), false,
		{{"", Outcome::Wait, ""}, {"220 ftp ready\r\n", Outcome::Wait, "USER admin\r\n"},
			{"331 pass\r\n", Outcome::Finish, ""}},
		"ftp");
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_SEND2, "2"}, {AGENT_EXPECT2, "^b"}, {AGENT_SEND3, "3"},
			 {AGENT_EXPECT3, "^c"}}),
		false, {{"a", Outcome::Wait, "2"}, {"b", Outcome::Wait, "3"}, {"x", Outcome::Wait, ""}},
		"three stages, wrong third");
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_SEND2, "2"}, {AGENT_EXPECT2, "^b"}, {AGENT_SEND3, "3"},
			 {AGENT_EXPECT3, "^c"}}),
		false, {{"a", Outcome::Wait, "2"}, {"b", Outcome::Wait, "3"}, {"c", Outcome::Finish, ""}}, "three stages");
	// What completed a stage is not seen by the next: "ab" matched stage 1 only.
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_EXPECT2, "b"}}), false,
		{{"ab", Outcome::Wait, ""}, {"x", Outcome::Wait, ""}, {"b", Outcome::Finish, ""}}, "text discarded per stage");
	play(script({}), false, {{"", Outcome::Finish, ""}}, "no patterns: done when connected");
	play(script({{AGENT_SEND2, "later"}}), false, {{"", Outcome::Finish, "later"}}, "no patterns, a second text");
	play(script({{AGENT_EXPECT1, "^never"}}), true, {{"", Outcome::Finish, ""}}, "connect only");
	play(script({{AGENT_EXPECT1, "^x"}, {AGENT_EXPECT2, "^y"}}), true,
		{{"", Outcome::Wait, ""}, {"y", Outcome::Finish, ""}}, "connect only, then pattern 2");
	play(script({{AGENT_EXPECT1, "^."}}), false, {{std::string("\0", 1), Outcome::Wait, ""}, {"", Outcome::Wait, ""}},
		"a NUL is not any character");
	play(script({{AGENT_EXPECT1, "^a"}}), false, {{"a", Outcome::Finish, ""}, {"a", Outcome::Wait, ""}},
		"quiet after the end");
}

TEST(ExpectStagesTest, FailsAStageThatGathersTooMuchWithoutAMatch)
{
	PatternCache patterns;
	zt::message request = script({{AGENT_EXPECT1, "^220"}});
	ExpectStages stages;
	ASSERT_EQ(stages.load(request, false, patterns), "");
	std::string chunk(8192, 'x');
	for (size_t fed = 0; fed + chunk.size() <= ExpectStages::kMaxStageBytes; fed += chunk.size())
		ASSERT_EQ(stages.feed(chunk).outcome, Outcome::Wait) << fed;
	auto step = stages.feed("y");
	EXPECT_EQ(step.outcome, Outcome::Fail);
	EXPECT_EQ(step.failure, "more than 65536 bytes received without a match of pattern 1");
	EXPECT_EQ(stages.feed("220").outcome, Outcome::Wait) << "nothing more after a failure";
}

TEST(ExpectStagesTest, AnInvalidPatternIsACleanFailureEveryTime)
{
	PatternCache patterns;
	zt::message request = script({{AGENT_EXPECT1, "^ok"}, {AGENT_EXPECT2, "(unclosed"}});
	for (int attempt = 0; attempt < 2; attempt++) {
		ExpectStages stages;
		std::string problem = stages.load(request, false, patterns);
		EXPECT_EQ(problem, "invalid pattern 2 \"(unclosed\": unmatched (") << "attempt " << attempt;
	}
}

}  // namespace
