// The debug command's dump files, asked for many times in a row of a running
// wardex through ztc: each call writes one, and the log folder keeps at most
// the stated number of them, the newest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "server/backup/backup_jobs.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

class DebugDumpsTest : public RunningWardexFixture {};

TEST_F(DebugDumpsTest, ManyDumpsInARowKeepTheNewestWithinTheBound)
{
	const std::string logDir = root().path() + "/log";
	const size_t asked = kMaxDebugDumpFiles + 10;
	std::string newest;
	for (size_t i = 0; i < asked; i++) {
		ZtcResult debug = ztc({kSettings, "--cmd", "3", R"({"0x100001": {"u32[]": [49]}})"});
		ASSERT_EQ(debug.status, 0) << debug.out << debug.err;
		std::vector<std::string> dumps = debugDumpFiles(logDir);
		ASSERT_FALSE(dumps.empty());
		EXPECT_LE(dumps.size(), kMaxDebugDumpFiles) << "after " << i + 1 << " dumps";
		// The file the log names last is there.
		const std::string log = wardex->log();
		const std::string told = "debug dump written to ";
		size_t at = log.rfind(told);
		ASSERT_NE(at, std::string::npos);
		newest = log.substr(at + told.size(), log.find('\n', at) - at - told.size());
		EXPECT_NE(std::find(dumps.begin(), dumps.end(), newest), dumps.end()) << newest;
	}
	EXPECT_EQ(debugDumpFiles(logDir).size(), kMaxDebugDumpFiles);
}

}  // namespace
}  // namespace wardex::test
