// The trial commit on a stopped server's database.
#include "server/db/trial_commit.h"

#include <sqlite3.h>

#include "server/db/db.h"

namespace {

// A key no chart source has (sources key their rows from 0 up).
constexpr const char* kTrialKey = "-1";

}  // namespace

bool trialCommit(const std::string& dbPath, std::string* error)
{
	DB::configureLibrary();
	sqlite3* db = nullptr;
	int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
	if (rc == SQLITE_OK)
		sqlite3_busy_timeout(db, 1000);
	const std::string steps[] = {
		"PRAGMA wal_checkpoint(TRUNCATE);",
		"INSERT OR REPLACE INTO chart_values_raw VALUES(" + std::string(kTrialKey) + ", zeroblob(" +
			std::to_string(kTrialCommitBytes) + "));",
		"DELETE FROM chart_values_raw WHERE sourceIDandTime = " + std::string(kTrialKey) + ";",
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
