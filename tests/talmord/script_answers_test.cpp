// The file of scripted answers read for one script.
#include <gtest/gtest.h>

#include "platform/talmord/script_answers.h"

namespace {

using talmord::scriptedAnswer;

// Looks up scripts in an in-memory answer file of tab-separated lines, then checks the unescaping
// on its own. Both sides of the tab are unescaped, a trailing carriage return is dropped, and the
// first of two lines for the same script wins.
TEST(ScriptAnswers, TheFirstAnswerOfTheScriptIsFound)
{
	const std::string file = "# comment\tnot an answer\n"
							 "\n"
							 "/system identity print\tname: r1\n"
							 "/system identity print\tsecond answer, never used\n"
							 "two\\nlines\tout\\tput\\\\\r\n"
							 "bad escape \\q\tx\n"
							 "no tab here\n"
							 "empty output\t\n";
	const struct {
		const char* script;
		// An empty string is an answer with no output, while nullopt means that no usable line
		// matched.
		std::optional<std::string> output;
	} cases[] = {
		{"/system identity print", "name: r1"},
		{"two\nlines", "out\tput\\"},
		{"empty output", ""},
		{"bad escape \\q", std::nullopt},
		{"no tab here", std::nullopt},
		{"# comment", std::nullopt},
		{"", std::nullopt},
		{"unknown", std::nullopt},
	};
	for (const auto& c : cases)
		EXPECT_EQ(scriptedAnswer(file, c.script), c.output) << c.script;
}

TEST(ScriptAnswers, EscapesReadOrRefuse)
{
	EXPECT_EQ(talmord::unescapeScriptText("a\\r\\n\\t\\\\b"), "a\r\n\t\\b");
	// A backslash with nothing after it refuses the whole text.
	EXPECT_EQ(talmord::unescapeScriptText("ends in \\"), std::nullopt);
	EXPECT_EQ(talmord::unescapeScriptText("\\x41"), std::nullopt);
}

}  // namespace
