// The trial commit on a stopped server's database.
#include "server/db/trial_commit.h"

#include <unistd.h>

#include <sqlite3.h>

#include "server/db/db.h"

namespace {

// An id no object has (ids are unsigned 32-bit): the row is in the object
// table, which every version of the store has, only while a trial fails
// between its two commits, and the next trial replaces and removes it.
constexpr const char* kTrialId = "-1";

}  // namespace

bool trialCommit(const std::string& dbPath, std::string* error)
{
	// Without a file there is nothing to lose: the enable makes a new one.
	if (::access(dbPath.c_str(), F_OK) != 0)
		return true;
	DB::configureLibrary();
	sqlite3* db = nullptr;
	int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
	if (rc == SQLITE_OK)
		sqlite3_busy_timeout(db, 1000);
	const std::string steps[] = {
		"PRAGMA wal_checkpoint(TRUNCATE);",
		"INSERT OR REPLACE INTO objs VALUES(" + std::string(kTrialId) + ", zeroblob(" +
			std::to_string(kTrialCommitBytes) + "));",
		"DELETE FROM objs WHERE id = " + std::string(kTrialId) + ";",
		"PRAGMA wal_checkpoint(TRUNCATE);",
	};
	for (const std::string& sql : steps) {
		if (rc != SQLITE_OK)
			break;
		rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
	}
	if (rc != SQLITE_OK && error)
		*error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
	sqlite3_close(db);
	return rc == SQLITE_OK;
}
