// Commits that the disk refuses: the worker reports the SQLite code that
// stops the server, and the file keeps every earlier commit whole and none
// of the failed one, even after a write that got half its bytes out.
#include <gtest/gtest.h>

#include <string>

#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "server/backup/backup_jobs.h"
#include "server/db/database.h"
#include "tests/support/failing_vfs.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::FailingVfs;

class CommitFailureTest : public testing::Test {
protected:
	CommitFailureTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~CommitFailureTest() override
	{
		database.reset();
		zt::setRunner(previous_);
	}

	void SetUp() override
	{
		ASSERT_TRUE(vfs.isDefault());
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
	}

	// Stores rows and lets the commit timer fire once.
	void commitRows(std::initializer_list<uint32_t> ids, const std::string& content)
	{
		for (uint32_t id : ids)
			database->writeRow(id, content + std::to_string(id));
		clock.advance(kCommitPeriodMs);
	}
	bool commitsReach(uint32_t n)
	{
		return wardex::test::serveUntil(runner, [&] { return database->completedCommits() >= n; });
	}
	bool commitFails()
	{
		return wardex::test::serveUntil(runner, [&] { return database->configThread()->failure() != 0; });
	}
	std::string rows() const
	{
		return wardex::test::sqliteCli(root.path() + "/wardex.db",
			"SELECT id, CAST(obj AS TEXT) FROM objs ORDER BY id;");
	}

	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	// Keeps the library initialised while the shim is its default VFS: the
	// last connection to close would shut it down and bring back its own.
	ref<DB> library = new DB;
	FailingVfs vfs;
	std::unique_ptr<ServerDatabase> database;

private:
	zt::ThinRunner* previous_;
};

TEST_F(CommitFailureTest, ARefusedCommitIsReportedAndLeavesEarlierCommitsWhole)
{
	struct Case {
		const char* what;
		FailingVfs::Fault fault;
		int reported;  // the worker's failure: what stops the server
	};
	const Case cases[] = {
		{"no space for the log", {SQLITE_FULL, false, 0, "-wal"}, SQLITE_FULL},
		{"an I/O error after half a log frame", {SQLITE_IOERR_WRITE, true, 0, "-wal"}, SQLITE_IOERR},
		{"no space anywhere", {SQLITE_FULL, false, 0, ""}, SQLITE_FULL},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (!database->isOpen()) {
			database = std::make_unique<ServerDatabase>(&runner);
			ASSERT_TRUE(database->open(root.path()));
			database->startCommitTimer();
		}
		uint32_t commits = database->completedCommits();
		commitRows({1, 2}, "kept ");
		ASSERT_TRUE(commitsReach(commits + 1));

		vfs.set(c.fault);
		database->deleteRow(1);
		commitRows({2, 3}, "refused ");
		ASSERT_TRUE(commitFails());
		EXPECT_GT(vfs.failures(), 0u);
		EXPECT_EQ(database->configThread()->failure() & 0xff, c.reported);
		EXPECT_EQ(database->completedCommits(), commits + 1) << "no completion after the failure";

		vfs.pass();
		database->close();
		EXPECT_EQ(rows(), "1|kept 1\n2|kept 2\n");
		std::string check = wardex::test::sqliteCli(root.path() + "/wardex.db", "PRAGMA integrity_check;");
		EXPECT_EQ(check, "ok\n");
	}
}

// A checkpoint whose sync fails keeps the changes in the log: the export
// refuses with the reason, and the rows are all still there.
TEST_F(CommitFailureTest, ACheckpointWhoseSyncFailsLosesNothing)
{
	commitRows({1, 2}, "logged ");
	ASSERT_TRUE(commitsReach(1));
	// Still open: closing would checkpoint the log itself.

	vfs.set({0, false, SQLITE_IOERR_FSYNC, ""});
	std::string error;
	EXPECT_FALSE(checkpointDatabase(root.path() + "/wardex.db", &error));
	EXPECT_EQ(error, "checkpoint failed: disk I/O error");
	EXPECT_GT(vfs.failures(), 0u);

	vfs.pass();
	EXPECT_EQ(rows(), "1|logged 1\n2|logged 2\n");
	EXPECT_TRUE(checkpointDatabase(root.path() + "/wardex.db", &error)) << error;
	EXPECT_EQ(rows(), "1|logged 1\n2|logged 2\n");
}

}  // namespace
