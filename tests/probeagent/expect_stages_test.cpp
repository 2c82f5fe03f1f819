// The send-and-expect script: stage steps with their patterns, the per-stage limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/kitbag/regex_matcher.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/expect_stages.h"

namespace {

using namespace probeagent;
using Outcome = ExpectStages::Step::Outcome;

// Builds a request holding just the given fields; a key left out stays absent, which is how a case
// describes a stage without a text or without a pattern.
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
	// The text the step hands back for sending, empty when there is none.
	std::string send;
};

// Loads one script and plays its feeds in order into the same ExpectStages, so what one feed
// leaves behind affects the next. The name and the feed index tell the failing case apart.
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
	// Matching pattern 1 hands back the text of stage 2 in the same step; the script ends when the
	// last pattern matches. In the script above, the first text is not handed back by the first
	// feed, which gives an empty send.
	play(script({{AGENT_EXPECT1, "^220 .*"}, {AGENT_SEND2, "USER admin\r\n"}, {AGENT_EXPECT2, "^331"}}), false,
		{{"", Outcome::Wait, ""}, {"220 ftp ready\r\n", Outcome::Wait, "USER admin\r\n"},
			{"331 pass\r\n", Outcome::Finish, ""}},
		"ftp");
	// Text that does not match is no failure: the stage goes on waiting for more.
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
	// A finishing step can still carry a text, so a caller has to look at send as well as at the
	// outcome.
	play(script({{AGENT_SEND2, "later"}}), false, {{"", Outcome::Finish, "later"}}, "no patterns, a second text");
	play(script({{AGENT_EXPECT1, "^never"}}), true, {{"", Outcome::Finish, ""}}, "connect only");
	// With connectOnly, pattern 1 is not waited for: "y" finishes the script though no "x" ever
	// came.
	play(script({{AGENT_EXPECT1, "^x"}, {AGENT_EXPECT2, "^y"}}), true,
		{{"", Outcome::Wait, ""}, {"y", Outcome::Finish, ""}}, "connect only, then pattern 2");
	// The explicit length is needed, because a string built from the bare literal would end at the
	// NUL and be empty.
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
	// Fills the stage exactly to its limit: 65536 / 8192 gives eight chunks, each still answered
	// with Wait. The single byte fed after the loop is the first one over.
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
	// Both attempts share the cache, so the second shows that having met the bad pattern before
	// does not change the reported problem. The valid pattern 1 does not hide it either: load
	// names pattern 2.
	for (int attempt = 0; attempt < 2; attempt++) {
		ExpectStages stages;
		std::string problem = stages.load(request, false, patterns);
		EXPECT_EQ(problem, "invalid pattern 2 \"(unclosed\": unmatched (") << "attempt " << attempt;
	}
}

TEST(ExpectStagesTest, OnlyAFixedBeginningIsTakenForAnAnchoredLiteral)
{
	struct Case {
		const char* pattern;
		std::optional<std::string> literal;
	};
	const Case cases[] = {
		{"^ping", "ping"}, {"^HTTP/1\\.", "HTTP/1."}, {"^220 ", "220 "}, {"^\\(a\\)\\\\", "(a)\\"},
		{"ping", std::nullopt},          // not anchored
		{"^", std::nullopt},             // nothing to compare
		{"^a.b", std::nullopt},          // any character
		{"^ab*", std::nullopt},          // repetition
		{"^a|b", std::nullopt},          // alternatives
		{"^a$", std::nullopt},           // an end
		{"^a\\d", std::nullopt},         // an escape that is no metacharacter
		{"^a\\", std::nullopt},          // a lone escape
		{"^a\rb", std::nullopt},         // a control byte
		{"^caf\xc3\xa9", std::nullopt},  // not ASCII
	};
	for (const Case& c : cases)
		EXPECT_EQ(anchoredLiteral(c.pattern), c.literal) << c.pattern;
}

// A pattern that is a fixed beginning is matched by comparing bytes: each
// feed must give what the automaton gives for the same pieces.
TEST(ExpectStagesTest, AFixedBeginningMatchesAsTheAutomatonDoes)
{
	const char* fixedBeginnings[] = {"^ping", "^HTTP/1\\.", "^220 ", "^a"};
	// Pieces of one list join into one text, and ^ means the start of that text, not of a piece:
	// "pi", "ng" matches ^ping, while "b", "a" does not match ^a and "pin", "x", "g" does not
	// match ^ping.
	const std::vector<std::vector<std::string>> pieceLists = {
		{"ping"},
		{"pi", "ng"},
		{"p", "i", "n", "g", "!"},
		{"pong"},
		{"pin", "x", "g"},
		{"", "ping"},
		{"xping"},
		{std::string("p\0ng", 4)},
		{"HTTP/1.1 200 OK"},
		{"HTTP/1", ".0"},
		{"HTTP/1x"},
		{"220 ready"},
		{"22", "0", " "},
		{"220"},
		{"a"},
		{"b", "a"},
		{""},
	};
	PatternCache patterns;
	for (const char* pattern : fixedBeginnings) {
		std::string error;
		auto matcher = zt::RegexMatcher::compile(pattern, &error);
		ASSERT_TRUE(matcher) << pattern << ": " << error;
		for (const auto& pieces : pieceLists) {
			// The stages and the search both keep state between pieces, so each list needs a fresh
			// pair; the compiled matcher can serve them all.
			ExpectStages stages;
			ASSERT_EQ(stages.load(script({{AGENT_EXPECT1, pattern}}), false, patterns), "");
			zt::PatternSearch search(*matcher);
			for (size_t i = 0; i < pieces.size(); i++) {
				bool matched = search.feed(pieces[i]);
				EXPECT_EQ(stages.feed(pieces[i]).outcome, matched ? Outcome::Finish : Outcome::Wait)
					<< pattern << ", piece " << i << " of " << ::testing::PrintToString(pieces);
				// Once finished, the stages answer Wait to further data, so pieces after the
				// match, such as the "!" after "ping", are not compared.
				if (matched)
					break;
			}
		}
	}
}

}  // namespace
