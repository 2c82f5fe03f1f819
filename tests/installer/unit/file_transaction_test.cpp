/*
 * Exercises FileTransaction against a throwaway root: operations are scheduled by target path, new
 * content is staged in temporary files, and nothing reaches its target until commit. Tests look at
 * the pending operations before the commit and at the files after it. The same operations can be
 * written to a manifest and loaded into a second transaction, where rollback deletes staged files
 * but must leave other sources alone. Device paths such as /flash/a go to the transaction as they
 * are, while root turns them into real paths for the checks.
 */
#include "installer/file_transaction.h"

#include "tests/support/log_files.h"
#include "tests/support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using wardex::test::TestRoot;

class FileTransactionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fs::create_directories(root("/ram"));
		fs::create_directories(root("/flash"));
	}
	// Works only while the target has an operation, since at() throws for an unknown key. The name
	// is that of the latest staged file.
	std::string temporaryOf(const std::string& target) const { return t.operations().at(target).source; }
	std::string read(const std::string& device) const { return wardex::test::fileText(root(device)); }
	bool exists(const std::string& device) const
	{
		// The link itself is examined, not what it points to, so a dangling link still counts as
		// existing. The error code keeps a missing path from throwing.
		std::error_code ec;
		return fs::exists(fs::symlink_status(root(device), ec));
	}
	// Gives 0 for a missing file, and keeps the set-id and sticky bits along with the permissions.
	unsigned mode(const std::string& device) const
	{
		struct stat st {};
		return ::stat(root(device).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
	}
	// The stream closes on return, so the content is complete before a test commits. A failed
	// ASSERT leaves only this helper, and the calling test goes on.
	void create(const std::string& target, const std::string& content, unsigned estimate = 16, unsigned mode = 0)
	{
		std::ofstream out = t.createFile(target, estimate, mode);
		ASSERT_TRUE(out.is_open()) << target;
		out << content;
	}

	TestRoot root;
	FileTransaction t;
};

TEST_F(FileTransactionTest, SecondTemporaryFileForATargetReplacesTheFirst)
{
	create("/flash/a", "one");
	// The first name has to be saved here, because the second create replaces the operation it is
	// read from.
	std::string first = temporaryOf("/flash/a");
	create("/flash/a", "two");
	EXPECT_FALSE(exists(first));
	t.commit(false);
	EXPECT_EQ(read("/flash/a"), "two");
	EXPECT_FALSE(exists(temporaryOf("/flash/a")));
}

TEST_F(FileTransactionTest, RemovingAMissingPathDropsItsPendingFile)
{
	create("/flash/new", "x");
	std::string temporary = temporaryOf("/flash/new");
	// There is no /flash/new on disk to remove, so dropping the staged file leaves no work at all
	// and the transaction ends up empty.
	t.scheduleRemove("/flash/new");
	EXPECT_TRUE(t.empty());
	EXPECT_FALSE(exists(temporary));
}

TEST_F(FileTransactionTest, TemporaryFileIsPrivateUntilItsModeIsReleased)
{
	create("/flash/bin/tool", "#!", 16, 04755);
	// Whatever mode was asked for, the staged file starts as 0600. The requested 04755, set-id bit
	// included, appears only after releaseMode, and the commit carries it over to the target.
	EXPECT_EQ(mode(temporaryOf("/flash/bin/tool")), 0600u);
	t.releaseMode("/flash/bin/tool");
	EXPECT_EQ(mode(temporaryOf("/flash/bin/tool")), 04755u);
	t.commit(false);
	EXPECT_EQ(mode("/flash/bin/tool"), 04755u);
}

TEST_F(FileTransactionTest, TemporaryFileLandsBesideItsTargetWhenThereIsRoom)
{
	// Neither deep nor deep/dir exists yet, so the staged file goes into /flash itself. An
	// estimate of 0xF0000000 or of 0 sends it to /ram instead.
	create("/flash/deep/dir/file", "x", 100);
	EXPECT_EQ(temporaryOf("/flash/deep/dir/file").rfind("/flash/tmp", 0), 0u) << "nearest existing folder";
	create("/flash/huge", "x", 0xF0000000);
	EXPECT_EQ(temporaryOf("/flash/huge").rfind("/ram/tmp", 0), 0u);
	create("/flash/marker", "", 0);
	EXPECT_EQ(temporaryOf("/flash/marker").rfind("/ram/tmp", 0), 0u);
	// Rolling back first drops the staged files while their folder still exists. With /ram gone,
	// the same estimate of 0 falls through to /tmp.
	t.rollback();
	fs::remove_all(root("/ram"));
	fs::create_directories(root("/tmp"));
	create("/flash/marker", "", 0);
	EXPECT_EQ(temporaryOf("/flash/marker").rfind("/tmp/tmp", 0), 0u);
	t.rollback();
}

TEST_F(FileTransactionTest, RemovingADirectoryKeepsEntriesStartingWithADot)
{
	ASSERT_TRUE(root.writeFile("/flash/pkg/a", "a"));
	ASSERT_TRUE(root.writeFile("/flash/pkg/.keep", "k"));
	ASSERT_TRUE(root.writeFile("/flash/gone/b", "b"));
	// Removal works with or without the trailing slash. In pkg the plain entry goes while .keep
	// holds the folder in place; gone has no such entry, so the folder disappears with its
	// content.
	t.scheduleRemove("/flash/pkg/");
	t.scheduleRemove("/flash/gone");
	t.commit(false);
	EXPECT_FALSE(exists("/flash/pkg/a"));
	EXPECT_TRUE(exists("/flash/pkg/.keep"));
	EXPECT_FALSE(exists("/flash/gone"));
}

TEST_F(FileTransactionTest, CommitRemovesLinksThenMovesInTargetOrder)
{
	ASSERT_TRUE(root.writeFile("/flash/old", "old"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/image", "image"));
	t.scheduleRemove("/flash/old");
	t.scheduleMove("/flash/var/pdb/image", "/flash/bootimage");
	// The folders /flash/var/pdb/foo and /flash/new/deep do not exist beforehand and must be made
	// on the way. The link stores the device path as given, without the test root in front, which
	// is why its text is compared and not followed.
	t.scheduleLink("/flash/bootimage", "/flash/var/pdb/foo/image");
	create("/flash/new/deep/file", "new");
	t.commit(false);
	EXPECT_FALSE(exists("/flash/old"));
	EXPECT_EQ(read("/flash/bootimage"), "image");
	EXPECT_EQ(fs::read_symlink(root("/flash/var/pdb/foo/image")), "/flash/bootimage");
	EXPECT_EQ(read("/flash/new/deep/file"), "new");
}

// A commit can be repeated after an interruption: a missing source with its target in place counts
// as already moved. If both are missing the move fails with ENOENT, and a directory at the target
// gives EISDIR even though the source is there.
TEST_F(FileTransactionTest, MoveWhoseSourceIsGoneIsDoneOnlyWhenItsTargetIsThere)
{
	struct Case {
		const char* what;
		bool sourceThere;
		const char* written;  // before the commit; empty for nothing
		const char* target;
		int error;  // 0: committed
	} cases[] = {
		{"moved by an earlier run", false, "/flash/done", "/flash/done", 0},
		{"lost on the way", false, "", "/flash/done", ENOENT},
		{"a directory in the way", true, "/flash/dir/entry", "/flash/dir", EISDIR},
	};
	for (const Case& c : cases) {
		// Each case starts without any /flash, so a target left by the case before cannot pass for
		// an earlier move.
		fs::remove_all(root("/flash"));
		if (c.sourceThere) {
			ASSERT_TRUE(root.writeFile("/flash/source", "new")) << c.what;
		}
		if (*c.written) {
			ASSERT_TRUE(root.writeFile(c.written, "there")) << c.what;
		}
		FileTransaction moves;
		moves.scheduleMove("/flash/source", c.target);
		EXPECT_EQ(moves.commit(false), c.error == 0) << c.what;
		EXPECT_EQ(moves.failedError(), c.error) << c.what;
		EXPECT_EQ(moves.failedTarget(), c.error == 0 ? "" : c.target) << c.what;
	}
}

// Claiming succeeds for an existing directory or a free path, and cancels a removal pending for
// that directory. It fails when a plain file is there, or when a link is scheduled for the same
// path though nothing is on disk yet.
TEST_F(FileTransactionTest, ClaimingADirectory)
{
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/foo/version", "1 2\n"));
	ASSERT_TRUE(root.writeFile("/flash/plainfile", "x"));
	t.scheduleRemove("/flash/var/pdb/foo/");
	EXPECT_TRUE(t.claimDirectory("/flash/var/pdb/foo/")) << "a pending removal is dropped";
	EXPECT_TRUE(t.empty());
	EXPECT_TRUE(t.claimDirectory("/flash/var/pdb/bar/")) << "not there yet";
	EXPECT_FALSE(t.claimDirectory("/flash/plainfile"));
	t.scheduleLink("/x", "/flash/var/pdb/baz/");
	EXPECT_FALSE(t.claimDirectory("/flash/var/pdb/baz/"));
}

TEST_F(FileTransactionTest, ManifestRoundTripKeepsPathsAndCancelDeletesOnlyStagedFiles)
{
	ASSERT_TRUE(root.writeFile("/flash/old", "old"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/image", "image"));
	t.scheduleRemove("/flash/old");
	t.scheduleLink("/flash/bootimage", "/flash/var/pdb/foo/image");
	create("/flash/b-file", "b");
	t.scheduleMove("/flash/var/pdb/image", "/flash/a-moved");
	ASSERT_TRUE(t.writeManifest("/ram/MANIFEST"));
	std::string temporary = temporaryOf("/flash/b-file");
	// Lines follow the order of the targets, not of scheduling: /flash/a-moved was scheduled last
	// and is written first.
	EXPECT_EQ(read("/ram/MANIFEST"),
		"M /flash/a-moved /flash/var/pdb/image\n"
		"M /flash/b-file " +
			temporary +
			"\n"
			"U /flash/old\n"
			"L /flash/var/pdb/foo/image /flash/bootimage\n");

	// Both kinds of move are written with the same M, so the loading side has to tell them apart
	// by the source path. The rollback below depends on that choice, since it deletes the source
	// of a kMoveTemporary and keeps that of a kMoveExisting.
	FileTransaction loaded;
	ASSERT_TRUE(loaded.loadManifest("/ram/MANIFEST"));
	ASSERT_EQ(loaded.operations().size(), 4u);
	EXPECT_EQ(loaded.operations().at("/flash/b-file").kind, FileTransaction::kMoveTemporary);
	EXPECT_EQ(loaded.operations().at("/flash/a-moved").kind, FileTransaction::kMoveExisting);
	EXPECT_EQ(loaded.operations().at("/flash/b-file").source, temporary);
	EXPECT_EQ(loaded.operations().at("/flash/var/pdb/foo/image").kind, FileTransaction::kLink);
	EXPECT_EQ(loaded.operations().at("/flash/old").kind, FileTransaction::kRemove);
	loaded.rollback();
	EXPECT_FALSE(exists(temporary)) << "the staged file goes with the cancelled manifest";
	EXPECT_EQ(read("/flash/var/pdb/image"), "image") << "a file the run did not stage stays";
}

// A source counts as staged when its name is tmp plus six letters or digits and it lies directly
// in /ram, /tmp or a folder on the way to the target. For /flash/bin/a that allows /flash and
// /flash/bin but not /flash/etc. A file wrongly taken as staged would be deleted by a rollback.
TEST_F(FileTransactionTest, ManifestTellsStagedFilesFromOthers)
{
	struct Case {
		const char* target;
		const char* source;
		bool staged;
	} cases[] = {
		{"/flash/bin/a", "/ram/tmpA1b2C3", true},
		{"/flash/bin/a", "/tmp/tmpA1b2C3", true},
		{"/flash/bin/a", "/flash/tmpA1b2C3", true},  // a folder above the target
		{"/flash/bin/a", "/flash/bin/tmpA1b2C3", true},
		{"/flash/bin/a", "/flash/etc/tmpA1b2C3", false},  // beside, not above
		{"/flash/var/pdb/x/image", "/flash/rw/pckg/x.tpk", false},
		{"/flash/bin/a", "/ram/tmpA1b2", false},
		{"/flash/bin/a", "/ram/tmpA1b2-3", false},
		{"/flash/bin/a", "/ram/tmpA1b2C3/", false},
		{"/flash/bin/a", "tmpA1b2C3", false},
		{"/flash/bin/a", "x", false},
	};
	for (const Case& c : cases) {
		ASSERT_TRUE(root.writeFile("/ram/M", std::string("M ") + c.target + " " + c.source + "\n"));
		FileTransaction loaded;
		ASSERT_TRUE(loaded.loadManifest("/ram/M")) << c.source;
		EXPECT_EQ(loaded.operations().at(c.target).kind,
			c.staged ? FileTransaction::kMoveTemporary : FileTransaction::kMoveExisting)
			<< c.source;
	}
}

// A failed load keeps what it read before the bad line: "U /a" followed by a move without a source
// returns false with one operation. Callers therefore have to look at the result, not at whether
// operations are present.
TEST_F(FileTransactionTest, ManifestLinesThatCannotBeRead)
{
	struct Case {
		const char* text;
		bool loaded;
		size_t operations;
	} cases[] = {
		{"U /a\n\nU /b\n", true, 1},         // an empty line ends it
		{"U /a\nX /b /c\nU /c\n", true, 2},  // unknown words are skipped
		{"U /a\nM /b\n", false, 1},          // a move needs its source
		{"U /a\nlonely\n", false, 1}, {"", false, 0},
		{"U /a\nU /b", true, 2},  // the last line read without its end of line
	};
	for (const Case& c : cases) {
		ASSERT_TRUE(root.writeFile("/ram/M", c.text));
		FileTransaction loaded;
		EXPECT_EQ(loaded.loadManifest("/ram/M"), c.loaded) << c.text;
		EXPECT_EQ(loaded.operations().size(), c.operations) << c.text;
	}
	FileTransaction none;
	EXPECT_FALSE(none.loadManifest("/ram/absent"));
}

}  // namespace
}  // namespace installer
