// The servlets' debug channel: its lines reach the process's log at debug
// level while --debug and the run-time switch (SIGUSR1) are both on.
#include "platform/courier/lstream.h"
#include "platform/webhost/tdout.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugChannelTest, LinesGoToTheLogAtDebugLevelWhileBothSwitchesAreOn)
{
	struct Case {
		bool enabled;
		bool switched;
		std::vector<std::string> lines;
	} cases[] = {
		{true, true, {"one", "two"}},
		{true, false, {}},
		{false, true, {}},
		{false, false, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.switched));
		zt::LogCapture capture;
		tdoutEnabled = c.enabled;
		tdoutSwitch = c.switched;
		EXPECT_EQ(tdoutIsOn(), !c.lines.empty());
		tdoutWrite("one\ntwo\n");
		EXPECT_EQ(capture.lines(zt::LogLevel::Debug), c.lines);
		EXPECT_EQ(capture.lines(), c.lines);
	}
	tdoutEnabled = false;
	tdoutSwitch = true;
}

TEST(DebugChannelTest, ATextWithoutLineFeedIsOneLineAndNoTextNone)
{
	zt::LogCapture capture;
	tdoutEnabled = true;
	tdoutWrite("ERROR: munmap failed:Invalid argument");
	tdoutWrite("");
	tdoutEnabled = false;
	EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR: munmap failed:Invalid argument"}));
}

}  // namespace
