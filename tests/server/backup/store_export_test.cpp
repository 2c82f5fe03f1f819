// The export's checkpoint: a database whose changes still sit in its
// write-ahead log (as after a kill) is archived with those changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sqlite3.h>

#include "archive/backup.h"
#include "server/backup/backup_jobs.h"
#include "tests/server/path_exists.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using wardex::test::exists;

TEST(StoreExport, ChangesStillInTheLogAreArchived)
{
	wardex::test::TestRoot root;
	ASSERT_TRUE(root.writeFile("/data/files/a.txt", "a"));
	std::string db = root("/data/wardex.db");
	sqlite3* writer = nullptr;
	ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
	// With autocheckpoint at 0 and the writer left open, both rows stay in the log; the main file
	// alone would not hold them.
	ASSERT_EQ(
		sqlite3_exec(writer,
			"PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE objs (id integer primary key, obj blob);"
			"INSERT INTO objs VALUES(1, x'00'); INSERT INTO objs VALUES(2, x'01');",
			nullptr, nullptr, nullptr),
		SQLITE_OK);
	ASSERT_TRUE(exists(db + "-wal"));

	std::string error;
	ASSERT_TRUE(exportStore(root("/data"), root("/out.tar.gz"), {}, &error)) << error;
	// The writer closes only after the export. Closing the last connection would make SQLite
	// checkpoint and delete the log, and the export would have nothing left to fold in.
	sqlite3_close(writer);
	ASSERT_TRUE(readBackup(root("/out.tar.gz"), root("/check"), {}, &error)) << error;
	// No log in the archive and a count of 2 together show that the rows reached the main file
	// before it was packed.
	EXPECT_FALSE(exists(root("/check/wardex.db-wal")));
	EXPECT_EQ(wardex::test::sqliteCli(root("/check/wardex.db"), "SELECT count(*) FROM objs;"), "2\n");
	EXPECT_TRUE(databaseUsable(root("/check/wardex.db"), &error)) << error;
}

}  // namespace
