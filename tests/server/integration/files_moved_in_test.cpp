// Many files moved into the data directory's files/ at once, against
// courierd, talmord and wardex: a folder of them renamed in, and each one
// renamed in while wardex is stopped, so that the kernel's event queue
// overflows. Root's keep-alive is answered throughout, root sees the Files
// come in part by part, and every file has its File at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Enough that mirroring them at once took wardex for good while; more than
// the kernel's event queue holds by default.
constexpr int kMoved = 50000;
const BusPeer::Path kFilesMap{103, 5};

// How many events the kernel queues for one watch before it says "lost".
int queuedEventsLimit()
{
	int limit = 0;
	std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
	return limit;
}

class FilesMovedIn : public RunningWardexFixture {
protected:
	void SetUp() override
	{
		RunningWardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		root = connectClient();
		ASSERT_TRUE(root);
		// Beside the data directory: a rename from there into files/ moves
		// each file at once, on the one file system.
		staging = user("staging") + "/bulk";
		fs::create_directories(staging);
		for (int i = 0; i < kMoved; i++) {
			int fd = ::open((staging + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
			ASSERT_GE(fd, 0) << i;
			::close(fd);
		}
	}

	// The Files root counts; nullopt when it did not answer in time (a
	// generous bound for a busy machine).
	std::optional<uint32_t> count()
	{
		std::optional<zt::message> reply = root->call(kFilesMap, zt::CMD_COUNT, {}, 10s);
		if (!reply || zt::isError(*reply))
			return std::nullopt;
		return reply->get<uint32_t>(zt::OBJ_COUNT);
	}
	bool keepAliveAnswered()
	{
		std::optional<zt::message> reply = root->call(kFilesMap, zt::CMD_KEEPALIVE, {}, 10s);
		return reply && !zt::isError(*reply);
	}

	// Asks, keep-alive and count in turn, until the map holds expected
	// Files; each answer must come within the bound. True when a count
	// strictly between above and expected was seen on the way: root was
	// served while the mirroring was part done. The limit only keeps a
	// broken build from asking for ever.
	bool servedUntil(uint32_t above, uint32_t expected)
	{
		bool partway = false;
		const auto limit = std::chrono::steady_clock::now() + 200s;
		for (int asked = 0;; asked++) {
			if (std::chrono::steady_clock::now() > limit) {
				ADD_FAILURE() << "not all mirrored: " << count().value_or(0) << " of " << expected;
				return false;
			}
			EXPECT_TRUE(keepAliveAnswered()) << "keep-alive " << asked << wardex->report();
			std::optional<uint32_t> now = count();
			EXPECT_TRUE(now) << "count " << asked << wardex->report();
			if (!now || HasFailure())
				return false;
			partway = partway || (*now > above && *now < expected);
			if (*now >= expected)
				return partway;
		}
	}

	std::unique_ptr<BusPeer> root;
	std::string staging;
};

TEST_F(FilesMovedIn, AFolderOfManyFilesIsMirroredInSlicesWhileRootIsServed)
{
	std::optional<uint32_t> before = count();
	ASSERT_TRUE(before);
	ASSERT_EQ(std::rename(staging.c_str(), (dataDir() + "/files/bulk").c_str()), 0);
	// The folder itself, then its files.
	EXPECT_TRUE(servedUntil(*before + 1, *before + 1 + kMoved)) << "root was not served while the folder was read";
	EXPECT_EQ(count(), *before + 1 + kMoved);
}

// Events past the kernel's queue are lost: the folder is read again, so no
// file goes without its File, and that reading too leaves root served.
TEST_F(FilesMovedIn, FilesPastTheKernelsEventQueueAreFoundByReadingTheFolderAgain)
{
	const int queued = queuedEventsLimit();
	ASSERT_LT(queued, kMoved) << "the kernel queues all the events: nothing is lost";
	std::optional<uint32_t> before = count();
	ASSERT_TRUE(before);
	// Stopped, wardex reads no event: the queue fills and overflows.
	ASSERT_EQ(::kill(wardex->pid(), SIGSTOP), 0);
	const std::string files = dataDir() + "/files/";
	for (int i = 0; i < kMoved; i++) {
		const std::string name = "f" + std::to_string(i);
		ASSERT_EQ(std::rename((staging + "/" + name).c_str(), (files + name).c_str()), 0) << name;
	}
	ASSERT_EQ(::kill(wardex->pid(), SIGCONT), 0);
	EXPECT_TRUE(servedUntil(*before + uint32_t(queued), *before + kMoved))
		<< "root was not served while the folder was read again";
	EXPECT_EQ(count(), *before + kMoved);
	EXPECT_NE(wardex->log().find("events lost"), std::string::npos) << wardex->report();
}

}  // namespace
}  // namespace wardex::test
