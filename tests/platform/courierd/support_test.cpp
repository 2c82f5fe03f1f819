// The test support itself: platform roots, started programs and the peers
// fixtures start.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include "tests/support/peer_start.h"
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
		// The folder is named after the test and the process; when the folder
		// above is long, the name is cut and a hash of it added, so that the
		// socket path stays short.
		const std::string name = "TestRoot.IsFreshNamedAfterTheTestAndSetAsZtRoot";
		const std::string pid = "." + std::to_string(::getpid());
		std::string leaf = path.substr(path.rfind('/') + 1);
		ASSERT_GT(leaf.size(), pid.size()) << path;
		EXPECT_EQ(leaf.substr(leaf.size() - pid.size()), pid) << path;
		std::string named = leaf.substr(0, leaf.size() - pid.size());
		size_t kept = named.size() >= 9 ? named.size() - 9 : 0;
		bool cut = named.size() >= 9 && named[kept] == '.' && name.compare(0, kept, named, 0, kept) == 0;
		EXPECT_TRUE(named == name || cut) << path;
		EXPECT_EQ(std::getenv("ZT_ROOT"), path);
		EXPECT_LT(root.socketPath().size(), 108u);
		ASSERT_TRUE(root.writeFile("/etc/x", "1"));
	}
	EXPECT_STREQ(std::getenv("ZT_ROOT"), "/before");
	::unsetenv("ZT_ROOT");
	TestRoot again;
	EXPECT_EQ(again.path(), path);
	EXPECT_NE(::access(again("/etc/x").c_str(), F_OK), 0) << "not fresh";
	EXPECT_NE(TestRoot("TestRoot.AnotherTest").path(), path);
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

// A fixture whose peer ends, or never says it serves, fails there, naming
// the peer and showing its log, and gets no peer: no assertion of the test
// itself then meets a peer that is not there. A peer that says it serves is
// handed over running, with no failure.
TEST(PeerStart, APeerThatEndsFailsNamingItWithItsLogAndOneThatServesIsHandedOver)
{
	TestRoot root;
	ASSERT_TRUE(root.writeFile("/snmpd.conf", ""));
	struct Case {
		std::string name, path;
		std::vector<std::string> args;
		bool starts;
		std::string logged;  // what the failure shows of the peer's log
	};
	const Case cases[] = {
		{"shell", "/bin/sh", {"-c", "echo cannot bind its port; exit 1"}, false, "cannot bind its port"},
		{"snmpd", "/usr/sbin/snmpd", snmpdArguments(root("/snmpd.conf"), "udp:127.0.0.1:1x"), false,
			"Error opening specified endpoint"},
		{"shell", "/bin/sh", {"-c", "echo serving; exec sleep 60"}, true, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name + (c.starts ? " that serves" : " that ends"));
		::testing::TestPartResultArray failures;
		std::unique_ptr<Process> peer;
		{
			::testing::ScopedFakeTestPartResultReporter reporter(
				::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
			peer = startPeer(c.name, c.path, c.args, root.path(), logSays(c.starts ? "serving" : "never said"));
		}
		if (c.starts) {
			EXPECT_EQ(failures.size(), 0);
			ASSERT_NE(peer, nullptr);
			EXPECT_TRUE(peer->running());
			continue;
		}
		EXPECT_EQ(peer, nullptr);
		ASSERT_EQ(failures.size(), 1);
		std::string message = failures.GetTestPartResult(0).message();
		EXPECT_THAT(message, ::testing::HasSubstr(c.name + " did not start: "));
		EXPECT_THAT(message, ::testing::HasSubstr(c.logged));
	}
}

}  // namespace
}  // namespace wardex::test
