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
		// NUL bytes do not end the subject.
		{"tail$", std::string("\0\0head\0tail", 11), true},
		{"^\x03" "D", std::string("\x03\x44\x00\x14", 4), true},
		{"^.", std::string("\xe9\x1f\x00\x01", 4), true},
		{"^.", "", false},
		{"", "", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(matches(c.pattern, c.text), c.match) << c.pattern;
}

TEST(RegexMatcherTest, RefusesPatternsThatDoNotCompile)
{
	for (std::string bad : {std::string("("), std::string("a{2,1}"), std::string("[z-a]"), std::string("ab\0c", 4)}) {
		std::string error;
		EXPECT_EQ(RegexMatcher::compile(bad, &error), nullptr) << bad;
		EXPECT_NE(error, "") << bad;
	}
}

// Patterns that would make the C library copy their repeated parts beyond
// reason are refused before regcomp sees them; ordinary ones are not.
TEST(RegexMatcherTest, RefusesPatternsThatWouldCostGigabytesToCompile)
{
	struct Case {
		std::string pattern;
		const char* problem;  // "" for a pattern that compiles
	};
	const Case cases[] = {
		{"^1" + std::string(60, '+'), "repetition of a repetition"},
		{"a*+", "repetition of a repetition"},
		{"a{2}{3}", "repetition of a repetition"},
		{"a{256}", "repetition bound above 255"},
		{"a{1,300}", "repetition bound above 255"},
		{"((a{200}){200})", "repetitions multiply beyond 4096 copies"},
		{std::string(5000, 'a'), "pattern longer than 4096 bytes"},
		{"^220[ -]", ""},
		{"^HTTP/1\\.[01] [0-9]{3}", ""},
		{"a*?", ""},
		{"[+{]+", ""},
		{"\\++", ""},
		{"(ab){2,4}c{16}", ""},
	};
	for (const Case& c : cases) {
		std::string error;
		auto compiled = RegexMatcher::compile(c.pattern, &error);
		EXPECT_EQ(error, c.problem) << c.pattern.substr(0, 40);
		EXPECT_EQ(compiled != nullptr, std::string(c.problem).empty()) << c.pattern.substr(0, 40);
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
	ExpectStages stages;
	ASSERT_EQ(stages.load(request, connectOnly), "") << name;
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
		{{"", Outcome::Wait, ""}, {"HTT", Outcome::Wait, ""}, {"P/1.1 200", Outcome::Finish, ""}}, "http, reply in fragments");
	play(script({{AGENT_EXPECT1, "^220 .*"}, {AGENT_SEND2, "USER admin\r\n"}, {AGENT_EXPECT2, "^331"}}), false,
		{{"", Outcome::Wait, ""}, {"220 ftp ready\r\n", Outcome::Wait, "USER admin\r\n"}, {"331 pass\r\n", Outcome::Finish, ""}},
		"ftp");
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_SEND2, "2"}, {AGENT_EXPECT2, "^b"}, {AGENT_SEND3, "3"}, {AGENT_EXPECT3, "^c"}}),
		false, {{"a", Outcome::Wait, "2"}, {"b", Outcome::Wait, "3"}, {"x", Outcome::Wait, ""}}, "three stages, wrong third");
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_SEND2, "2"}, {AGENT_EXPECT2, "^b"}, {AGENT_SEND3, "3"}, {AGENT_EXPECT3, "^c"}}),
		false, {{"a", Outcome::Wait, "2"}, {"b", Outcome::Wait, "3"}, {"c", Outcome::Finish, ""}}, "three stages");
	// What completed a stage is not seen by the next: "ab" matched stage 1 only.
	play(script({{AGENT_EXPECT1, "^a"}, {AGENT_EXPECT2, "b"}}), false,
		{{"ab", Outcome::Wait, ""}, {"x", Outcome::Wait, ""}, {"b", Outcome::Finish, ""}}, "text discarded per stage");
	play(script({}), false, {{"", Outcome::Finish, ""}}, "no patterns: done when connected");
	play(script({{AGENT_SEND2, "later"}}), false, {{"", Outcome::Finish, "later"}}, "no patterns, a second text");
	play(script({{AGENT_EXPECT1, "^never"}}), true, {{"", Outcome::Finish, ""}}, "connect only");
	play(script({{AGENT_EXPECT1, "^x"}, {AGENT_EXPECT2, "^y"}}), true, {{"", Outcome::Wait, ""}, {"y", Outcome::Finish, ""}},
		"connect only, then pattern 2");
	play(script({{AGENT_EXPECT1, "^."}}), false,
		{{std::string("\0", 1), Outcome::Wait, ""}, {"", Outcome::Wait, ""}}, "a NUL is not any character");
	play(script({{AGENT_EXPECT1, "^a"}}), false, {{"a", Outcome::Finish, ""}, {"a", Outcome::Wait, ""}}, "quiet after the end");
}

TEST(ExpectStagesTest, FailsAStageThatGathersTooMuchWithoutAMatch)
{
	ExpectStages stages;
	ASSERT_EQ(stages.load(script({{AGENT_EXPECT1, "^220"}}), false), "");
	std::string chunk(8192, 'x');
	for (size_t fed = 0; fed + chunk.size() <= ExpectStages::kMaxStageBytes; fed += chunk.size())
		ASSERT_EQ(stages.feed(chunk).outcome, Outcome::Wait) << fed;
	auto step = stages.feed("y");
	EXPECT_EQ(step.outcome, Outcome::Fail);
	EXPECT_EQ(step.failure, "more than 65536 bytes received without a match of pattern 1");
	EXPECT_EQ(stages.feed("220").outcome, Outcome::Wait) << "nothing more after a failure";
}

TEST(ExpectStagesTest, AnInvalidPatternIsACleanFailure)
{
	ExpectStages stages;
	std::string problem = stages.load(script({{AGENT_EXPECT1, "^ok"}, {AGENT_EXPECT2, "(unclosed"}}), false);
	EXPECT_EQ(problem.rfind("invalid pattern 2 \"(unclosed\": ", 0), 0u) << problem;
}

}  // namespace
