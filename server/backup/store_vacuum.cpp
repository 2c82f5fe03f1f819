// The vacuum: "VACUUM;" on a worker thread of its own, with progress while
// it runs.
#include <sys/stat.h>

#include <sqlite3.h>

#include "platform/courier/looper.h"
#include "server/backup/backup_jobs.h"
#include "server/db/database.h"

bool vacuumStore(const std::string& dataDir, zt::Looper& looper, const BackupProgress& progress, std::string* error)
{
	std::string path = dataDir + "/" + kDatabaseFileName;
	struct stat st;
	// Opening would create an empty database where there was none.
	if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
		*error = std::string("could not open db: ") + sqlite3_errstr(SQLITE_CANTOPEN);
		return false;
	}
	ref<DB> db = new DB;
	if (int rc = db->open(path); rc != SQLITE_OK) {
		*error = std::string("could not open db: ") + sqlite3_errstr(rc);
		return false;
	}
	uint32_t vacuum = db->registerStatement("VACUUM;");
	ref<DBThread> worker = new DBThread(db.get(), "vacuum", &looper);
	ref<DBTransaction> t = new DBTransaction("vacuum", 1, 64000);
	DBTransaction::addStatement(t->params, static_cast<uint8_t>(vacuum), dbprog::kNoOutput);
	DBTransaction::end(t->params);
	worker->queue(t.get());
	worker->finish(progress, "in progress");
	if (t->result != 0 || t->execEnd == DBTransaction::kUnset) {
		*error = std::string("vacuum failed: ") + (t->result != 0 ? sqlite3_errstr(t->result) : "not run");
		return false;
	}
	return true;
}
