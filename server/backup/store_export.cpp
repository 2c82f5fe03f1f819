// The export: the database checkpointed, then the data directory archived.
#include <sys/stat.h>

#include <sqlite3.h>

#include "archive/backup.h"
#include "server/backup/backup_jobs.h"
#include "server/db/db.h"

bool checkpointDatabase(const std::string& dbPath, std::string* error)
{
	struct stat st;
	if (::stat(dbPath.c_str(), &st) != 0)
		return true;  // nothing to checkpoint; the archive reports a missing file
	DB::configureLibrary();
	sqlite3* db = nullptr;
	int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
	if (rc == SQLITE_OK)
		sqlite3_busy_timeout(db, 5000);
	if (rc == SQLITE_OK)
		rc = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
	if (rc != SQLITE_OK && error)
		*error = std::string("checkpoint failed: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
	// The last connection to close removes the emptied log.
	sqlite3_close(db);
	return rc == SQLITE_OK;
}

bool exportStore(const std::string& dataDir, const std::string& archivePath, const BackupProgress& progress,
	std::string* error)
{
	if (!checkpointDatabase(dataDir + "/" + kBackupDatabase, error))
		return false;
	return writeBackup(dataDir, archivePath, progress, error);
}
