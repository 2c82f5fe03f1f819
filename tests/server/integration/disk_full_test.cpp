// A full disk under the data directory (a small tmpfs in a mount namespace
// of the test's own): the commit that finds no space stops the server with
// "db failure", nothing committed before is lost, writes while the disk
// stays full are refused with the reason rather than acknowledged and lost,
// once space is freed the server comes back by itself, and the events log
// then tells how many acknowledged changes the failed commit lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/message_json.h"
#include "tests/server/integration/store_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

// Writes to path until the file system is full; the bytes written.
size_t fillDisk(const std::string& path)
{
	int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return 0;
	const std::string block(65536, 'f');
	size_t total = 0;
	for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
		total += static_cast<size_t>(n);
	// What a partial block left free.
	for (ssize_t n; (n = ::write(fd, block.data(), 512)) > 0;)
		total += static_cast<size_t>(n);
	::close(fd);
	return total;
}

class DiskFullTest : public StoreFixture {
protected:
	void SetUp() override
	{
		// The programs start after this, inside the namespace: they see the
		// tmpfs, nobody else does, and it goes with this test's process.
		if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
			GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
		StoreFixture::SetUp();
	}
	void prepareDataDirectory() override
	{
		ASSERT_TRUE(root().writeFile("/flash/user/data/.mountpoint", ""));
		if (::mount("tmpfs", dataDir().c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0)
			GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
		mountPoint_ = dataDir();
	}
	void TearDown() override
	{
		// Detached while the server still holds files there, so that the
		// platform root below it can be removed.
		if (!mountPoint_.empty())
			::umount2(mountPoint_.c_str(), MNT_DETACH);
		StoreFixture::TearDown();
	}

	// The state texts published since the last call.
	std::vector<std::string> newStates()
	{
		std::vector<std::string> states;
		while (auto notice = watcher_->receive(1ms))
			states.push_back(notice->get<std::string>(3));
		return states;
	}
	void watchStates()
	{
		watcher_ = connectClient();
		ASSERT_TRUE(watcher_);
		auto subscribed = watcher_->call({103, 100}, zt::CMD_SUBSCRIBE);
		ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));
	}

	// The count in the events log's "<n> changes lost in the db failure: ..."
	// entry; nullopt when there is none.
	std::optional<uint64_t> lostChangesLogged()
	{
		zt::message page;
		page.insert(zt::OBJ_LIMIT, uint32_t(500));
		ZtcResult r = ztc({"103,73", "--cmd", "0xfe0004", zt::toJson(page)});
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS)) {
			std::string text = item.get<std::string>(zt::OBJ_NAME);
			size_t at = text.find(" changes lost in the db failure: database or disk is full");
			if (at != std::string::npos)
				return std::strtoull(text.substr(0, at).c_str(), nullptr, 10);
		}
		return std::nullopt;
	}

	std::string mountPoint_;  // empty while nothing is mounted
	std::unique_ptr<BusPeer> watcher_;
};

TEST_F(DiskFullTest, FailedCommitStopsTheServerAndItComesBackWhenSpaceIsFreed)
{
	watchStates();
	uint32_t before = addGroup("committed before the disk filled");
	ASSERT_NE(before, zt::BADID);
	ASSERT_TRUE(waitCommitted(before));
	const std::string filler = dataDir() + "/filler";
	ASSERT_GT(fillDisk(filler), 0u);

	// Groups with long names until a commit finds no room for them.
	std::vector<uint32_t> added;
	const std::string padding(2000, 'x');
	std::vector<std::string> states;
	auto failed = [&] {
		for (const std::string& text : newStates()) {
			states.push_back(text);
			if (text.rfind("db failure: ", 0) == 0)
				return true;
		}
		uint32_t id = addGroup("late " + std::to_string(added.size()) + " " + padding);
		if (id != zt::BADID)
			added.push_back(id);
		return false;
	};
	ASSERT_TRUE(eventually(failed, 60s, 50ms)) << ::testing::PrintToString(states) << wardex->report();
	EXPECT_EQ(states.back(), "db failure: database or disk is full");
	ASSERT_FALSE(added.empty());
	// What an outside reader finds committed now must all come back.
	std::vector<uint32_t> committedLate;
	for (uint32_t id : added)
		if (committed(id))
			committedLate.push_back(id);

	// Writes while the disk stays full, well past the retries of the
	// enable: each is refused with the reason, or kept.
	std::vector<uint32_t> acknowledged;
	std::vector<std::string> refusals;
	for (int i = 0; i < 60; i++) {
		ZtcResult r = ztc({kDeviceGroups, "--cmd", "0xfe0005",
			"{" + strField(zt::OBJ_NAME, "on the full disk " + std::to_string(i) + " " + padding) + "}"});
		if (r.status == 0)
			acknowledged.push_back(r.reply.get<uint32_t>(zt::OBJ_ID));
		else
			refusals.push_back(r.reply.get<std::string>(zt::SYS_ERROR_TEXT));
		std::this_thread::sleep_for(100ms);
	}
	for (const std::string& refusal : refusals)
		EXPECT_NE(refusal.find("database or disk is full"), std::string::npos) << refusal;
	EXPECT_EQ(state(), "db failure: database or disk is full");

	ASSERT_EQ(::unlink(filler.c_str()), 0);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	EXPECT_TRUE(wardex->running());
	EXPECT_EQ(groupName(before), "committed before the disk filled");
	for (uint32_t id : committedLate)
		EXPECT_NE(groupName(id), "") << "committed group " << id << " lost";
	// The groups the server acknowledged and then lost are told of.
	std::optional<uint64_t> lost = lostChangesLogged();
	ASSERT_TRUE(lost) << "no count of lost changes in the events log";
	EXPECT_GE(*lost, added.size() - committedLate.size());
	EXPECT_GT(*lost, 0u);
	uint32_t after = addGroup("added once space returned");
	ASSERT_NE(after, zt::BADID);
	EXPECT_TRUE(waitCommitted(after)) << "the server commits again";

	// What was acknowledged on the full disk is in the store a restart reads.
	EXPECT_EQ(wardex->stop(), 0);
	wardex = startWardex();
	ASSERT_TRUE(wardex);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	for (uint32_t id : acknowledged)
		EXPECT_NE(groupName(id), "") << "group " << id << " acknowledged on the full disk and lost";
}

}  // namespace
}  // namespace wardex::test
