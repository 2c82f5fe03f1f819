// The host service [48] end to end through ztc: notification texts become
// lines of the notification log, and scripts get their scripted answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/support.h"

namespace {

using namespace wardex::test;
using zt::message;

// Sends requests as JSON through ztc to a talmord started afresh for each test, then checks the
// reply and what is left on disk under the test's root. Notification texts go out as command 2 and
// scripts as command 1, both through call(), and logLines() reads back what the notifications
// wrote.
constexpr uint32_t kText = 101, kTimeout = 117, kOutput = 1;

class NotifyTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		talmord = startProgram(TALMORD_BIN, {}, 20);
		ASSERT_NE(talmord, nullptr);
	}

	ZtcResult call(uint32_t command, const std::string& text, uint32_t timeoutMs)
	{
		message m;
		m.insert(kTimeout, timeoutMs);
		m.insert(kText, text);
		return runZtc({"call", "48", "--cmd", std::to_string(command), zt::toJson(m)});
	}

	// Splits at the line feed alone, so a raw carriage return would stay in its line and fail a
	// comparison. A log that does not exist gives an empty list.
	std::vector<std::string> logLines()
	{
		std::ifstream in(root()("/var/log/notify.log"), std::ios::binary);
		std::vector<std::string> lines;
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	Process* talmord = nullptr;
};

TEST_F(NotifyTest, EachTextIsOneLineHoweverItIsMade)
{
	const struct {
		std::string text;
		std::string line;
	} cases[] = {
		{"Service ping on r1 is now down", "Service ping on r1 is now down"},
		{"first\r\nforged line\nthird", "first\\r\\nforged line\\nthird"},
		{"", ""},
		{std::string("nul\0byte", 8), "nul\\x00byte"},
		{"tab\there and a bell\a", "tab\\there and a bell\\x07"},
	};
	for (const auto& c : cases) {
		auto r = call(2, c.text, 360000);
		EXPECT_EQ(r.status, 0) << r.out;
	}
	// Comparing the whole log checks order and number too: the empty text must still leave a line,
	// and a line break let through raw would add one.
	std::vector<std::string> expected;
	for (const auto& c : cases)
		expected.push_back(c.line);
	EXPECT_EQ(logLines(), expected);
}

TEST_F(NotifyTest, ScriptsGetTheirScriptedOutputAndNothingRuns)
{
	// In this file a backslash and n stand for a line break on both sides of the tab, so the
	// two-line script below must match its one-line key.
	ASSERT_TRUE(root().writeFile("/etc/talmord/script-answers",
		"# script, a tab, its output\n"
		"/system identity print\tname: r1\\n\n"
		":put [/ip address get 0]\\n:put done\t10.0.0.1/24\\ndone\n"
		"line without a tab\n"));
	const struct {
		std::string script;
		int status;
		std::string output;
	} cases[] = {
		{"/system identity print", 0, "name: r1\n"},
		{":put [/ip address get 0]\n:put done", 0, "10.0.0.1/24\ndone"},
		{"line without a tab", 1, ""},
		{"touch " + root()("/ran"), 1, ""},
	};
	for (const auto& c : cases) {
		auto r = call(1, c.script, 5000);
		EXPECT_EQ(r.status, c.status) << c.script << ": " << r.out;
		EXPECT_EQ(r.reply.get<std::string>(kOutput), c.output) << c.script << ": " << r.out;
		if (c.status != 0) {
			EXPECT_NE(zt::getErrorText(r.reply).find("no scripted answer"), std::string::npos) << r.out;
		}
	}
	// Had the touch script been executed, this file would exist and stat would return 0.
	struct stat st;
	EXPECT_NE(::stat(root()("/ran").c_str(), &st), 0) << "a script was run";
}

TEST_F(NotifyTest, RequestsWithoutTheirTextAreRefused)
{
	for (const char* command : {"1", "2"}) {
		auto r = runZtc({"call", "48", "--cmd", command});
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getError(r.reply), zt::ERR_BAD_ARGUMENT) << r.out;
	}
	EXPECT_TRUE(logLines().empty());
}

}  // namespace
