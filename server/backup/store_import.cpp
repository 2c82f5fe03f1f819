// The import: the XML branch and the archive branch, each building the new
// store in the staging directory, then the swap.
#include <sys/stat.h>

#include <fstream>
#include <iostream>

#include <sqlite3.h>

#include "archive/backup.h"
#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "server/backup/backup_jobs.h"
#include "server/backup/store_swap.h"
#include "server/core/server.h"
#include "server/db/database.h"
#include "server/files/filetool.h"
#include "server/xmlimport/xml_import.h"

namespace {

void sayServer(const std::string& text) { zt::logLine({}, "Server: " + text); }

bool fail(std::string* error, const std::string& reason)
{
	if (error)
		*error = reason;
	return false;
}

bool looksGzipped(const std::string& file)
{
	std::ifstream in(file, std::ios::binary);
	char magic[2] = {};
	return in.read(magic, 2) && uint8_t(magic[0]) == 0x1f && uint8_t(magic[1]) == 0x8b;
}

// The XML branch over the staging directory: a registry and a server of its
// own whose maps take the objects, and a database there that they go into.
XmlImportResult importXmlIntoStaging(const std::string& file, const std::string& staging, zt::Looper& looper,
	const BackupProgress& progress)
{
	XmlImportResult result;
	if (Common::current()) {
		result.outcome = XmlImportOutcome::Failed;
		result.error = "the server is not stopped";
		return result;
	}
	Common common;
	setDataDirectory(staging);
	Server server(looper, progress);
	if (!server.openDb(staging)) {
		result.outcome = XmlImportOutcome::Failed;
		result.error = "cannot open the database";
		return result;
	}
	return importXmlExport(file, staging, *server.database(), *server.catalogue(), progress);
}

// The archive branch: the archive extracted into the staging directory, which
// must then hold a usable database.
bool extractIntoStaging(const std::string& file, const ImportPlaces& places, const BackupProgress& progress,
	std::string* error)
{
	if (!readBackup(file, places.staging, progress, error))
		return false;
	std::string db = places.staging + "/" + kDatabaseFileName;
	struct stat st;
	std::string reason;
	if (::lstat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		reason = std::string("no ") + kDatabaseFileName + " in the archive";
	else if (!databaseUsable(db, &reason))
		reason = std::string(kDatabaseFileName) + " in the archive is not usable: " + reason;
	else if (!createDirectoryParents(places.staging + "/" + kBackupFiles))
		reason = std::string("cannot create ") + kBackupFiles;
	if (reason.empty())
		return true;
	deleteNode(places.staging);
	return fail(error, reason);
}

}  // namespace

bool databaseUsable(const std::string& dbPath, std::string* reason)
{
	sqlite3* db = nullptr;
	int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
	std::string verdict;
	if (rc == SQLITE_OK)
		rc = sqlite3_exec(db, "PRAGMA quick_check;", [](void* out, int, char** values, char**) {
			auto* text = static_cast<std::string*>(out);
			if (text->empty() && values[0])
				*text = values[0];
			return 0;
		}, &verdict, nullptr);
	bool ok = rc == SQLITE_OK && verdict == "ok";
	if (!ok && reason)
		*reason = rc != SQLITE_OK ? (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) : verdict;
	sqlite3_close(db);
	return ok;
}

bool importStore(const std::string& file, const std::string& dataDir, zt::Looper& looper,
	const BackupProgress& progress, std::string* error)
{
	std::cout << "App: import" << std::endl;
	ImportPlaces places = importPlacesFor(dataDir);
	recoverInterruptedImport(places.dataDir);
	struct stat st;
	if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return fail(error, "no import file " + file);
	sayServer("import backup " + file + " " + std::to_string(st.st_size));
	if (!makeStagingDirectory(places, error))
		return false;

	sayServer("load xml backup " + std::to_string(st.st_size));
	XmlImportResult xml = importXmlIntoStaging(file, places.staging, looper, progress);
	if (xml.outcome != XmlImportOutcome::Imported) {
		deleteNode(places.staging);
		if (xml.outcome == XmlImportOutcome::Failed)
			return fail(error, "xml import failed: " + xml.error);
		std::string archiveError;
		if (!extractIntoStaging(file, places, progress, &archiveError)) {
			if (looksGzipped(file))
				return fail(error, archiveError);
			return fail(error, "neither an xml export nor a backup archive (" + xml.error + "; " + archiveError + ")");
		}
	}
	return swapInStaging(places, error);
}
