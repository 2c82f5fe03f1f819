// The connection wrapper: file modes, busy time-out, quoting, thread start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/courier/lstream.h"
#include "server/db/db.h"
#include "server/db/worker_thread.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

class DbTest : public testing::Test {
protected:
	wardex::test::TestRoot root;
	zt::LogCapture logText;  // these tests start no worker
};

// A file that is missing or cannot be examined gives 0, which fails the callers' comparison with
// 0600. The mask drops the file type but keeps the set-id and sticky bits, so a stray one of those
// fails it too.
mode_t fileMode(const std::string& path)
{
	struct stat st {};
	if (stat(path.c_str(), &st) != 0)
		return 0;
	return st.st_mode & 07777;
}

TEST_F(DbTest, DatabaseAndJournalArePrivate)
{
	const std::string fresh = root.path() + "/fresh.db";
	const std::string old = root.path() + "/old.db";
	// The mode given to open is cut down by the umask, so the fchmod sets 0644 outright. The 0600
	// found later then cannot come from the way the file was made.
	int fd = ::open(old.c_str(), O_CREAT | O_WRONLY, 0644);
	ASSERT_GE(fd, 0);
	::fchmod(fd, 0644);
	::close(fd);
	for (const std::string& path : {fresh, old}) {
		ref<DB> db = new DB;
		ASSERT_EQ(db->open(path), SQLITE_OK) << path;
		ASSERT_EQ(db->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"), SQLITE_OK);
		// The modes are read while db is alive, as SQLite normally deletes the log when the last
		// connection to the database closes.
		EXPECT_EQ(fileMode(path), 0600u) << path;
		EXPECT_EQ(fileMode(path + "-wal"), 0600u) << path;
	}
}

// Opening a second connection must not drop the first one's locks: a reader
// in another process would then take itself for the last user and delete the
// live write-ahead log on closing.
TEST_F(DbTest, SecondConnectionKeepsTheLogOfTheFirstAgainstOutsideReaders)
{
	const std::string path = root.path() + "/wardex.db";
	ref<DB> config = new DB;
	ASSERT_EQ(config->open(path), SQLITE_OK);
	ASSERT_EQ(config->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"), SQLITE_OK);
	struct stat log {};
	ASSERT_EQ(stat((path + "-wal").c_str(), &log), 0);
	ref<DB> select = new DB;
	ASSERT_EQ(select->open(path), SQLITE_OK);
	// SQLite puts off reading a database until a statement needs it, so this query makes the
	// second connection really use the file before the outside reader comes.
	ASSERT_EQ(select->getPragmaValueInt("user_version"), 0u);
	EXPECT_EQ(wardex::test::sqliteCli(path, "SELECT count(*) FROM t;"), "1\n");
	struct stat after {};
	ASSERT_EQ(stat((path + "-wal").c_str(), &after), 0) << "the reader deleted the log";
	// A log deleted and made anew would still pass the stat above; the inode number is there to
	// tell the two apart.
	EXPECT_EQ(after.st_ino, log.st_ino);
	for (const char* journal : {"-wal", "-shm"})
		EXPECT_EQ(fileMode(path + journal), 0600u) << journal;
}

TEST_F(DbTest, BothConnectionsWaitFiveSecondsForALock)
{
	const std::string path = root.path() + "/wardex.db";
	ref<DB> config = new DB;
	ref<DB> select = new DB;
	ASSERT_EQ(config->open(path), SQLITE_OK);
	ASSERT_EQ(select->open(path), SQLITE_OK);
	EXPECT_EQ(config->getPragmaValueInt("busy_timeout"), 5000u);
	EXPECT_EQ(select->getPragmaValueInt("busy_timeout"), 5000u);
}

TEST_F(DbTest, PragmaWithoutRowIsAllOnes)
{
	ref<DB> db = new DB;
	ASSERT_EQ(db->open(root.path() + "/wardex.db"), SQLITE_OK);
	// Setting a pragma yields no row.
	EXPECT_EQ(db->getPragmaValueInt("user_version = 3"), 0xffffffffu);
	EXPECT_NE(logText.text().find("getPragmaValueInt user_version = 3: no more rows available"), std::string::npos)
		<< logText.text();
	// The call that returned all ones still took effect: 3 reads back. So 0xffffffff says only
	// that no row came.
	EXPECT_EQ(db->getPragmaValueInt("user_version"), 3u);
}

TEST_F(DbTest, TextIsQuotedIntoSql)
{
	struct Case {
		const char* format;
		const char* text;
		const char* want;
	};
	// %q doubles each single quote and leaves the outer quotes to the format; %Q adds them itself
	// and turns a null pointer into the bare word NULL. In the second case the two quotes become
	// four, and the format's own pair makes six.
	const Case cases[] = {
		{"%q", "it's", "it''s"},
		{"'%q'", "''", "''''''"},
		{"%Q", "a'b", "'a''b'"},
		{"%Q", nullptr, "NULL"},
		{"x = %Q;", "; DROP TABLE objs; --", "x = '; DROP TABLE objs; --';"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sqlText(c.format, c.text), c.want) << c.format;
}

TEST_F(DbTest, TempStoreDirectoryWithAQuote)
{
	const std::string dir = root.path() + "/it's tmp";
	ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
	ref<DB> db = new DB;
	ASSERT_EQ(db->open(root.path() + "/wardex.db"), SQLITE_OK);
	ASSERT_EQ(db->setTempStoreDirectory(dir), SQLITE_OK) << logText.text();
	sqlite3_stmt* stmt = db->prepare("PRAGMA temp_store_directory;");
	ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
	EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), dir);
	sqlite3_reset(stmt);
	// The setting is process-wide: leave it as it was.
	EXPECT_EQ(db->setTempStoreDirectory(""), SQLITE_OK);
}

TEST_F(DbTest, LogPrefix)
{
	ref<DB> db = new DB;
	EXPECT_EQ(db->logPrefix(), "DB ?: ");
	const std::string path = root.path() + "/wardex.db";
	ASSERT_EQ(db->open(path), SQLITE_OK);
	EXPECT_EQ(db->logPrefix(), "DB " + path + ": ");
}

TEST_F(DbTest, OpenFailureLeavesTheConnectionClosed)
{
	ref<DB> db = new DB;
	EXPECT_NE(db->open(root.path() + "/no such folder/wardex.db"), SQLITE_OK);
	EXPECT_FALSE(db->isOpen());
	// The prefix still has the question mark: a path that could not be opened does not become the
	// connection's name.
	EXPECT_NE(logText.text().find("DB ?: open: "), std::string::npos) << logText.text();
}

TEST_F(DbTest, TheLibraryStaysConfiguredWhateverOpensItBetweenConnections)
{
	const std::string file = root.path() + "/wardex.db";
	// The count covers the whole process, so the test compares with its value at the start instead
	// of with zero.
	uint32_t before = DB::liveCount();
	{
		ref<DB> first = new DB;
		ASSERT_EQ(first->open(file), SQLITE_OK);
		EXPECT_EQ(DB::liveCount(), before + 1);
	}
	EXPECT_EQ(DB::liveCount(), before);
	// What the backup code does with no DB object alive.
	sqlite3* direct = nullptr;
	ASSERT_EQ(sqlite3_open_v2(file.c_str(), &direct, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
	EXPECT_EQ(sqlite3_exec(direct, "PRAGMA quick_check;", nullptr, nullptr, nullptr), SQLITE_OK);
	sqlite3_close(direct);
	ref<DB> again = new DB;
	ASSERT_EQ(again->open(file), SQLITE_OK);
	EXPECT_EQ(again->exec("CREATE TABLE t(x);"), SQLITE_OK);
	// sqlite3_config returns SQLITE_MISUSE once the library is initialized, which the direct open
	// has seen to, so the log is searched for that word after the last connection has opened.
	std::string text = logText.text();
	EXPECT_EQ(text.find("misuse"), std::string::npos) << text;
	EXPECT_EQ(text.find("shutdown"), std::string::npos) << text;
}

TEST(ThreadStart, RunsTheBodyWithItsDataAndReturnsTheResult)
{
	int data = 7;
	auto* record = new ThreadStartRecord;
	record->userData = &data;
	record->body = [](void* user) -> void* {
		*static_cast<int*>(user) += 1;
		return user;
	};
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, nullptr, threadStart, record), 0);
	void* result = nullptr;
	ASSERT_EQ(pthread_join(thread, &result), 0);
	EXPECT_EQ(result, &data);
	// The join orders the thread's write before this read, so no lock is needed: 7 plus 1 gives 8.
	EXPECT_EQ(data, 8);
}

TEST(WorkerThread, DestructionJoins)
{
	int runs = 0;
	{
		WorkerThread worker([&] { ++runs; });
		EXPECT_TRUE(worker.started());
	}
	// A plain int is enough because it is read only after the inner block has destroyed worker.
	// Without a join in the destructor this read could race with the increment.
	EXPECT_EQ(runs, 1);
}

}  // namespace
