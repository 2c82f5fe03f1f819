// Hostile archives that would fill the disk: gzip bombs made with GNU tar and
// gzip stop at the size limit or at the disk reserve (on a small tmpfs of the
// test's own), and entries that are not the store's are passed over.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "archive/backup.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1 << 20;

uint64_t freeBytes(const std::string& path)
{
	struct statvfs fs {};
	::statvfs(path.c_str(), &fs);
	return uint64_t(fs.f_bavail) * fs.f_frsize;
}

class BackupLimitsTest : public testing::Test {
protected:
	// Packs the tree made by the shell command (run in an empty directory)
	// with GNU tar and gzip into archive_.
	void pack(const std::string& makeTree)
	{
		fs::remove_all(source_);
		fs::create_directories(source_);
		wardex::test::ShellResult packed = wardex::test::shellCommand(
			"cd '" + source_ + "' && " + makeTree + " && tar -czf '" + archive_ + "' .");
		ASSERT_EQ(packed.status, 0) << packed.output;
	}

	wardex::test::TestRoot root_;
	const std::string source_ = root_.path() + "/source";
	const std::string archive_ = root_.path() + "/bomb.tar.gz";
	const std::string staging_ = root_.path() + "/staging";
};

TEST_F(BackupLimitsTest, BombsStopAtTheSizeLimit)
{
	struct Case {
		const char* what;
		std::string makeTree;
	};
	const Case cases[] = {
		{"one large file", "mkdir files && head -c 128M /dev/zero > files/zeros"},
		{"many files",
			"mkdir files && head -c 4M /dev/zero > files/z && for i in $(seq 40); do cp files/z files/z$i; done"},
		{"outside the store", "head -c 128M /dev/zero > elsewhere"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		pack("echo db > wardex.db && " + c.makeTree);
		ASSERT_LT(fs::file_size(archive_), 2 * kMiB);
		ExtractLimits limits;
		limits.maxBytes = 64 * kMiB;
		std::string error;
		EXPECT_FALSE(readBackup(archive_, staging_, {}, &error, limits));
		EXPECT_NE(error.find("the archive expands past 67108864 bytes"), std::string::npos) << error;
		EXPECT_FALSE(fs::exists(staging_));
	}
}

TEST_F(BackupLimitsTest, OnlyTheStoresEntriesAreExtracted)
{
	pack(
		"mkdir -p files/maps etc other && echo db > wardex.db && echo wal > wardex.db-wal && echo j > wardex.db-journal"
		" && echo m > files/maps/m && echo p > etc/passwd && echo x > other/x && echo n > notes.txt"
		" && echo s > wardex.db-something");
	std::string error;
	ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
	std::map<std::string, bool> found;
	for (const auto& e : fs::recursive_directory_iterator(staging_))
		found[e.path().lexically_relative(staging_).string()] = true;
	EXPECT_EQ(found,
		(std::map<std::string, bool>{{"wardex.db", true}, {"wardex.db-wal", true}, {"wardex.db-journal", true},
			{"files", true}, {"files/maps", true}, {"files/maps/m", true}}));
}

// On a 48 MiB tmpfs in a mount namespace of this test process (skipped where
// none can be made), with a reserve of 16 MiB.
TEST_F(BackupLimitsTest, BombsStopBeforeTheDiskReserve)
{
	if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		GTEST_SKIP() << "no mount namespace";
	const std::string small = root_.path() + "/small";
	fs::create_directories(small);
	if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=48m") != 0)
		GTEST_SKIP() << "cannot mount a tmpfs";
	pack("echo db > wardex.db && mkdir files && head -c 100M /dev/zero > files/zeros");
	ExtractLimits limits;
	limits.diskReserve = 16 * kMiB;
	std::string error;
	EXPECT_FALSE(readBackup(archive_, small + "/staging", {}, &error, limits));
	EXPECT_NE(error.find("extracting more would leave less than 16777216 bytes free on the disk"), std::string::npos)
		<< error;
	EXPECT_FALSE(fs::exists(small + "/staging"));
	EXPECT_GT(freeBytes(small), 40 * kMiB);
	::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
