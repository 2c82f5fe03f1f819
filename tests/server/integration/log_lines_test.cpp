// Names from clients in the wardex program's log (change log, events,
// database and debug lines, all on its standard output): each log record
// stays one line, its control characters written out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/server/integration/store_fixture.h"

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
	EXPECT_TRUE(logged("=" + escapedName)) << "the debug dump";
	EXPECT_TRUE(logged(R"(data\nforged line from a directory/wardex.db: )")) << "database lines";
	for (const std::string& line : linesOf(wardex->log())) {
		// "forged line" only ever right after an escaped line break.
		size_t at = line.find("forged line");
		if (at != std::string::npos) {
			EXPECT_TRUE(at >= 2 && line.compare(at - 2, 2, R"(\n)") == 0) << line;
		}
		EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
	}
}

}  // namespace
}  // namespace wardex::test
