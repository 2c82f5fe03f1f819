// The database file opened by another process while the server runs (an
// operator's sqlite3, a backup script): the server's write-ahead log stays
// the linked file, and what was committed survives a kill -9.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/server/integration/store_fixture.h"
#include "tests/support/sqlite_cli.h"

namespace wardex::test {
namespace {

// Whether the process has the file at path open, that very file and not one
// that was unlinked and replaced.
bool holdsLinkedFile(pid_t pid, const std::string& path)
{
	struct stat linked;
	if (::stat(path.c_str(), &linked) != 0)
		return false;
	std::string fds = "/proc/" + std::to_string(pid) + "/fd";
	DIR* dir = ::opendir(fds.c_str());
	if (!dir)
		return false;
	bool found = false;
	while (dirent* entry = ::readdir(dir)) {
		struct stat open;
		if (entry->d_name[0] != '.' && ::stat((fds + "/" + entry->d_name).c_str(), &open) == 0 &&
			open.st_dev == linked.st_dev && open.st_ino == linked.st_ino)
			found = true;
	}
	::closedir(dir);
	return found;
}

class SharedFileTest : public StoreFixture {};

TEST_F(SharedFileTest, OutsideReaderAfterARestartLosesNoCommit)
{
	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state();

	const std::string wal = dbPath() + "-wal";
	ASSERT_TRUE(holdsLinkedFile(wardex->pid(), wal));
	EXPECT_EQ(sqliteCli(dbPath(), "SELECT count(*) > 0 FROM objs;"), "1\n");
	EXPECT_TRUE(holdsLinkedFile(wardex->pid(), wal)) << "the reader removed the live log";

	uint32_t id = addGroup("kept through kill");
	ASSERT_NE(id, zt::BADID);
	// The sqlite3 tool polls until it finds the commit, opening the file anew each time.
	ASSERT_TRUE(eventually(
		[&] {
			return sqliteCli(dbPath(), "SELECT count(*) FROM objs WHERE id = " + std::to_string(id) + ";") == "1\n";
		},
		std::chrono::seconds(30), std::chrono::milliseconds(200)))
		<< "the commit never reached the file's log";
	EXPECT_TRUE(holdsLinkedFile(wardex->pid(), wal));

	::kill(wardex->pid(), SIGKILL);
	ASSERT_TRUE(wardex->wait(std::chrono::seconds(10)));
	wardex = startProgram(WARDEX_BIN, {}, 103);
	ASSERT_TRUE(wardex);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	EXPECT_EQ(groupName(id), "kept through kill");
	EXPECT_EQ(sqliteCli(dbPath(), "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace wardex::test
