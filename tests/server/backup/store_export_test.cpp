// The export's checkpoint: a database whose changes still sit in its
// write-ahead log (as after a kill) is archived with those changes, and the
// swap of a staging directory into the data directory's place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sqlite3.h>

#include "archive/backup.h"
#include "server/backup/backup_jobs.h"
#include "server/backup/store_swap.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

bool exists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

TEST(StoreExport, ChangesStillInTheLogAreArchived)
{
	wardex::test::TestRoot root;
	ASSERT_TRUE(root.writeFile("/data/files/a.txt", "a"));
	std::string db = root("/data/wardex.db");
	sqlite3* writer = nullptr;
	ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
	ASSERT_EQ(sqlite3_exec(writer,
				  "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE objs (id integer primary key, obj blob);"
				  "INSERT INTO objs VALUES(1, x'00'); INSERT INTO objs VALUES(2, x'01');",
				  nullptr, nullptr, nullptr),
		SQLITE_OK);
	ASSERT_TRUE(exists(db + "-wal"));

	std::string error;
	ASSERT_TRUE(exportStore(root("/data"), root("/out.tar.gz"), {}, &error)) << error;
	sqlite3_close(writer);
	ASSERT_TRUE(readBackup(root("/out.tar.gz"), root("/check"), {}, &error)) << error;
	EXPECT_FALSE(exists(root("/check/wardex.db-wal")));
	EXPECT_EQ(wardex::test::sqliteCli(root("/check/wardex.db"), "SELECT count(*) FROM objs;"), "2\n");
	EXPECT_TRUE(databaseUsable(root("/check/wardex.db"), &error)) << error;
}

TEST(StoreSwap, StagingTakesThePlaceAndTheOldStoreGoes)
{
	wardex::test::TestRoot root;
	ASSERT_TRUE(root.writeFile("/user/data/old.txt", "old"));
	ImportPlaces places = importPlacesFor(root("/user/data/"));
	EXPECT_EQ(places.dataDir, root("/user/data"));
	std::string error;
	ASSERT_TRUE(makeStagingDirectory(places, &error)) << error;
	struct stat st;
	ASSERT_EQ(::stat(places.staging.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	ASSERT_TRUE(root.writeFile("/user/data.import/new.txt", "new"));
	ASSERT_TRUE(swapInStaging(places, &error)) << error;
	EXPECT_TRUE(exists(root("/user/data/new.txt")));
	EXPECT_FALSE(exists(root("/user/data/old.txt")));
	EXPECT_FALSE(exists(places.staging));
	EXPECT_FALSE(exists(places.replaced));

	// Into a place where no store was yet.
	ImportPlaces fresh = importPlacesFor(root("/user/fresh"));
	ASSERT_TRUE(makeStagingDirectory(fresh, &error)) << error;
	ASSERT_TRUE(swapInStaging(fresh, &error)) << error;
	EXPECT_TRUE(exists(root("/user/fresh")));
}

}  // namespace
