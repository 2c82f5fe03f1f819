// The data directory's trial: made, written and a database opened.
#include "server/app/data_directory_check.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "server/db/database.h"
#include "server/db/db.h"
#include "server/files/filetool.h"

namespace {

// The shortest leading part of path that is missing: the first folder a
// trial would make ("" when the whole path is there).
std::string firstMissingPart(const std::string& path)
{
	struct stat st;
	for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
		if (::lstat(path.substr(0, slash).c_str(), &st) != 0)
			return path.substr(0, slash);
	return ::lstat(path.c_str(), &st) == 0 ? std::string() : path;
}

// Removes the folders from path up to and including first, the deepest
// first; rmdir, so that nothing another hand put there goes with them.
void removeMadeFolders(std::string path, const std::string& first)
{
	while (path.size() >= first.size() && !path.empty()) {
		if (::rmdir(path.c_str()) != 0)
			return;
		size_t slash = path.rfind('/');
		if (slash == std::string::npos || slash == 0)
			return;
		path.resize(slash);
	}
}

// Makes (and removes again) a database at dbPath as the store would; "" or
// SQLite's reason. A database that is there is the enable's to open: what
// keeps it from opening (a full disk) usually passes, and the enable retries.
std::string openDatabaseThere(const std::string& dbPath)
{
	struct stat st;
	if (::lstat(dbPath.c_str(), &st) == 0)
		return {};
	sqlite3* db = nullptr;
	int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE,
		nullptr);
	std::string why = rc == SQLITE_OK ? std::string() : std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
	sqlite3_close(db);
	::unlink(dbPath.c_str());
	return why;
}

}  // namespace

std::string dataDirectoryRefusal(const std::string& dir)
{
	if (dir.empty())
		return "no directory given";
	// SQLite takes no database path longer than its file layer's bound:
	// weighed first, so that a path far too long makes nothing at all.
	std::string dbPath = dir + "/" + kDatabaseFileName;
	size_t dbBytes = dbPath.size();
	if (dbPath[0] != '/') {
		char cwd[PATH_MAX];
		dbBytes += ::getcwd(cwd, sizeof cwd) ? std::string(cwd).size() + 1 : 0;
	}
	DB::configureLibrary();
	const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
	if (vfs && dbBytes > size_t(vfs->mxPathname))
		return "the path of its database would be " + std::to_string(dbBytes) + " bytes, longer than the " +
			std::to_string(vfs->mxPathname) + " SQLite opens";
	std::string firstMade = firstMissingPart(dir);
	std::string why;
	if (!probeDataDirectory(dir))
		why = "it cannot be made, or a file cannot be written in it";
	else if (std::string refused = openDatabaseThere(dbPath); !refused.empty())
		why = "SQLite cannot open a database in it: " + refused;
	if (!why.empty() && !firstMade.empty())
		removeMadeFolders(dir, firstMade);
	return why;
}
