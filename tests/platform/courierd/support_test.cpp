// The test support itself: platform roots and started programs.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>

#include "tests/support/process.h"
#include "tests/support/test_root.h"

namespace wardex::test {
namespace {

TEST(TestRoot, IsFreshNamedAfterTheTestAndSetAsZtRoot)
{
	::setenv("ZT_ROOT", "/before", 1);
	std::string path;
	{
		TestRoot root;
		path = root.path();
		EXPECT_THAT(path, ::testing::HasSubstr("TestRoot.IsFreshNamedAfterTheTestAndSetAsZtRoot."));
		EXPECT_EQ(std::getenv("ZT_ROOT"), path);
		EXPECT_LT(root.socketPath().size(), 108u);
		ASSERT_TRUE(root.writeFile("/etc/x", "1"));
	}
	EXPECT_STREQ(std::getenv("ZT_ROOT"), "/before");
	::unsetenv("ZT_ROOT");
	TestRoot again;
	EXPECT_EQ(again.path(), path);
	EXPECT_NE(::access(again("/etc/x").c_str(), F_OK), 0) << "not fresh";
}

TEST(TestRoot, KeepsSocketPathsShortForLongNames)
{
	TestRoot root(std::string(300, 'n'));
	EXPECT_LT(root.socketPath().size(), 108u);
}

TEST(Process, RunsInTheRootWithItsOutputInTheLog)
{
	TestRoot root;
	Process p("/bin/sh", {"-c", "echo out $ZT_ROOT; echo err >&2; exit 3"});
	ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
	EXPECT_EQ(p.exitStatus(), 3);
	EXPECT_EQ(p.log(), "out " + root.path() + "\nerr\n");
	EXPECT_THAT(p.logPath(), ::testing::StartsWith(root.path() + "/log/sh."));
}

TEST(Process, StopEndsAProgramThatIgnoresSigterm)
{
	TestRoot root;
	Process p("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"});
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (p.log().empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(p.stop(std::chrono::milliseconds(200)), 128 + SIGKILL);
	EXPECT_FALSE(p.running());
}

TEST(Process, AProgramThatCannotStartEndsWith127)
{
	TestRoot root;
	Process p(root("/no/such/program"), {});
	ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
	EXPECT_EQ(p.exitStatus(), 127);
}

}  // namespace
}  // namespace wardex::test
