// The trial commit that a server stopped by a database failure runs before
// it enables again: it fails while the disk refuses writes, passes once it
// takes them, and leaves the store as it found it.
#include "server/db/trial_commit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sqlite3.h>

#include "server/db/db.h"
#include "tests/support/failing_vfs.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using wardex::test::FailingVfs;
using wardex::test::sqliteCli;

TEST(TrialCommitTest, PassesOnlyOnADiskThatTakesWritesAndLeavesTheStoreAsItWas)
{
	wardex::test::TestRoot root;
	const std::string db = root.path() + "/wardex.db";
	std::string error;
	EXPECT_TRUE(trialCommit(db, &error)) << "no file yet: nothing to lose";
	EXPECT_NE(::access(db.c_str(), F_OK), 0) << "the enable makes the file, not the trial";

	// A store of the older version has the object table alone.
	ASSERT_EQ(sqliteCli(db,
				  "PRAGMA journal_mode=WAL; CREATE TABLE objs (id integer primary key, obj blob); "
				  "INSERT INTO objs VALUES(7, 'kept');"),
		"wal\n");
	// Keeps the library initialised while the shim is its default VFS.
	ref<DB> library = new DB;
	FailingVfs vfs;
	struct Case {
		const char* what;
		FailingVfs::Fault fault;
		std::string error;  // "" when the trial passes
	};
	const Case cases[] = {
		{"a full disk", {SQLITE_FULL, false, 0, "-wal"}, "database or disk is full"},
		{"a failing device", {SQLITE_IOERR_WRITE, false, 0, ""}, "disk I/O error"},
		{"space again", {}, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		vfs.set(c.fault);
		error.clear();
		EXPECT_EQ(trialCommit(db, &error), c.error.empty());
		EXPECT_EQ(error, c.error);
		vfs.pass();
		EXPECT_EQ(sqliteCli(db, "SELECT id, CAST(obj AS TEXT) FROM objs ORDER BY id;"), "7|kept\n");
	}
}

}  // namespace
