// The wardex program's log as an operator reads it, and the logs of the
// broker and talmord beside it: each line stamped with its time and level,
// developer tracing only with WARDEX_DEBUG=1, names from clients kept on
// their line, and the debug dump in a file of its own that the log names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/integration/store_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

std::vector<std::string> linesOf(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

class LogLinesTest : public StoreFixture {
protected:
	// Whether some line of wardex's log holds text.
	bool logged(const std::string& text)
	{
		return eventually([&] { return wardex->log().find(text) != std::string::npos; });
	}
	std::string logDir() { return root().path() + "/log"; }
};

TEST_F(LogLinesTest, NamesWithLineBreaksStayOnTheirLine)
{
	// JSON "\n" and "\u001b": a line break and an escape byte in the name.
	uint32_t id = addGroup(R"(evil\nforged line from a name\u001b[0m)");
	ASSERT_NE(id, zt::BADID);
	EXPECT_EQ(groupName(id), "evil\nforged line from a name\x1b[0m") << "the object keeps its name";
	ZtcResult debug = ztc({kSettings, "--cmd", "3", R"({"0x100001": {"u32[]": [49, )" + std::to_string(id) + "]}}"});
	EXPECT_EQ(debug.status, 0) << debug.out;
	ASSERT_EQ(setSettings(true, R"(data\nforged line from a directory)").status, 0);
	ASSERT_TRUE(waitState("running")) << state();

	const std::string escapedName = R"(evil\nforged line from a name\x1b[0m)";
	EXPECT_TRUE(logged(escapedName + " added")) << "the change log";
	EXPECT_TRUE(logged(R"(data\nforged line from a directory/)")) << "the data directory line";
	std::vector<std::string> dumps = debugDumpFiles(logDir());
	ASSERT_EQ(dumps.size(), 1u) << wardex->log();
	EXPECT_TRUE(logged("debug dump written to " + dumps[0]));
	std::string dump = fileText(dumps[0]);
	EXPECT_NE(dump.find("=" + escapedName), std::string::npos) << dump;

	for (const std::string& text : {wardex->log(), dump})
		for (const std::string& line : linesOf(text)) {
			// "forged line" only ever right after an escaped line break.
			size_t at = line.find("forged line");
			if (at != std::string::npos) {
				EXPECT_TRUE(at >= 2 && line.compare(at - 2, 2, R"(\n)") == 0) << line;
			}
			EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
		}
}

TEST_F(LogLinesTest, TheDebugDumpOfTheWholeServerGoesToAFileTooAndEachDumpToItsOwn)
{
	ASSERT_NE(addGroup("dumped group"), zt::BADID);
	ASSERT_EQ(ztc({kSettings, "--cmd", "3", R"({"0x100001": {"u32[]": [49]}})"}).status, 0);
	ASSERT_EQ(ztc({kSettings, "--cmd", "3", R"({"0x100001": {"u32[]": []}})"}).status, 0);
	std::vector<std::string> dumps = debugDumpFiles(logDir());
	ASSERT_EQ(dumps.size(), 2u) << wardex->log();
	std::string groups = fileText(dumps[0]) + fileText(dumps[1]);
	EXPECT_NE(groups.find("sys-name=dumped group"), std::string::npos) << groups;
	EXPECT_NE(groups.find("objs("), std::string::npos) << groups;
	for (const std::string& file : dumps)
		EXPECT_TRUE(logged("Server: debug dump written to " + file));
}

// The same suite with the debug level off (the default) and on.
class LogLevelsTest : public LogLinesTest, public ::testing::WithParamInterface<bool> {
protected:
	void SetUp() override
	{
		// The programs, started below, inherit the switch.
		if (GetParam())
			setenv("WARDEX_DEBUG", "1", 1);
		else
			unsetenv("WARDEX_DEBUG");
		LogLinesTest::SetUp();
	}
	void TearDown() override
	{
		LogLinesTest::TearDown();
		unsetenv("WARDEX_DEBUG");
	}

	// Every line of every program's log, parsed; a line without the stamped
	// form, or without its program's name ("wardex: " in wardex.1.log) right
	// after the level, fails the test.
	std::vector<StampedLine> allLines()
	{
		std::vector<StampedLine> all;
		for (const auto& entry : std::filesystem::directory_iterator(logDir())) {
			if (entry.path().extension() != ".log")
				continue;
			std::string file = entry.path().filename().string();
			std::string program = file.substr(0, file.find('.')) + ": ";
			for (const std::string& line : linesOf(fileText(entry.path().string()))) {
				std::optional<StampedLine> parsed = parseStampedLine(line);
				EXPECT_TRUE(parsed) << entry.path() << ": " << line;
				if (!parsed)
					continue;
				EXPECT_EQ(parsed->text.rfind(program, 0), 0u) << entry.path() << ": " << line;
				EXPECT_EQ(parsed->text.find(program, program.size()), std::string::npos) << "the name once: " << line;
				all.push_back(*parsed);
			}
		}
		return all;
	}
	static bool has(const std::vector<StampedLine>& lines, const std::string& level, const std::string& text)
	{
		for (const StampedLine& l : lines)
			if (l.level == level && l.text.find(text) != std::string::npos)
				return true;
		return false;
	}
};

TEST_P(LogLevelsTest, EveryLineHasATimeALevelAndItsProgramAndTracingOnlyComesWithTheDebugSwitch)
{
	const bool debug = GetParam();
	ASSERT_NE(addGroup("core"), zt::BADID);
	ASSERT_TRUE(logged("Device Group core added"));
	std::vector<StampedLine> lines = allLines();

	// What an operator follows, either way.
	EXPECT_TRUE(has(lines, "INFO", "Wardex started"));
	EXPECT_TRUE(has(lines, "INFO", "Device Group core added"));
	EXPECT_TRUE(has(lines, "INFO", "courierd: connection 103 (user "));

	// Developer tracing: the schema, undo records, scope traces, the
	// broker's lines of each client connection (numbers from 65536 up).
	const std::vector<std::string> tracing = {
		"exec BEGIN;\\nCREATE TABLE",
		"undo with 1 cmds added",
		"->virtual void Files::init()",
		"courierd: connection 65536 (user ",
	};
	for (const std::string& text : tracing) {
		EXPECT_EQ(has(lines, "DEBUG", text), debug) << text;
		EXPECT_FALSE(has(lines, "INFO", text)) << text;
	}
	bool anyDebug = false;
	const std::regex heapAddress("0x[0-9a-f]{8,}");
	for (const StampedLine& l : lines) {
		anyDebug = anyDebug || l.level == "DEBUG";
		EXPECT_FALSE(l.level != "DEBUG" && std::regex_search(l.text, heapAddress)) << l.text;
		EXPECT_EQ(l.text.find("2106"), std::string::npos) << "the never-time as a date: " << l.text;
	}
	EXPECT_EQ(anyDebug, debug);
}

INSTANTIATE_TEST_SUITE_P(Switch, LogLevelsTest, ::testing::Bool(),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "DebugOn" : "DebugOff"; });

}  // namespace
}  // namespace wardex::test
