// The import: the XML branch and the archive branch, each building the new
// store in the staging directory and loading it as the server would, then
// the swap.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "archive/backup.h"
#include "base/schema/common.h"
#include "base/schema/type_numbers.h"
#include "platform/courier/lstream.h"
#include "server/backup/backup_jobs.h"
#include "server/backup/staged_store.h"
#include "server/backup/store_swap.h"
#include "server/core/server.h"
#include "server/db/database.h"
#include "server/files/filetool.h"
#include "server/files/server_files.h"
#include "server/xmlimport/xml_import.h"

namespace {

void sayServer(const std::string& text) { zt::logInfo({}, "Server: " + text); }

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

// A registry and a server of their own over the staging directory, as the
// server is built over a data directory, with its database open; work runs
// on them. False with the reason when they cannot be built.
bool withStagingServer(const std::string& staging, zt::Looper& looper, const BackupProgress& progress,
	const std::function<bool(Server& server)>& work, std::string* error)
{
	if (Common::current())
		return fail(error, "the server is not stopped");
	Common common;
	setDataDirectory(staging);
	Server server(looper, progress);
	if (!server.openDb(staging))
		return fail(error, "cannot open the database");
	return work(server);
}

// The XML branch over the staging directory: the maps of the staging server
// take the objects, and its database stores them.
XmlImportResult importXmlIntoStaging(const std::string& file, const std::string& staging, zt::Looper& looper,
	const BackupProgress& progress)
{
	XmlImportResult result;
	std::string error;
	bool built = withStagingServer(
		staging, looper, progress,
		[&](Server& server) {
			result = importXmlExport(file, staging, *server.database(), *server.catalogue(), progress);
			return true;
		},
		&error);
	if (!built) {
		result.outcome = XmlImportOutcome::Failed;
		result.error = error;
	}
	return result;
}

// Why the extracted store cannot become the server's ("" when it can): its
// database is checked, then opened and loaded as the server does at enable,
// so that a store the server cannot run on never takes the old one's place.
// refusedFiles: the File rows the load dropped at the files store's gate.
std::string stagedStoreRefusal(const std::string& staging, zt::Looper& looper, const BackupProgress& progress,
	size_t& refusedFiles)
{
	std::string db = staging + "/" + kDatabaseFileName;
	struct stat st;
	if (::lstat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return std::string("no ") + kDatabaseFileName + " in the archive";
	std::string refusal = stagedDatabaseRefusal(db);
	if (!refusal.empty())
		return std::string(kDatabaseFileName) + " in the archive " + refusal;
	if (!createDirectoryParents(staging + "/" + kBackupFiles))
		return std::string("cannot create ") + kBackupFiles;
	std::string error;
	auto load = [&refusedFiles](Server& server) {
		if (!server.load())
			return false;
		// The rows pass the files store's gate here, where the import can
		// say how many did not, and not only at the next start.
		if (auto* files = dynamic_cast<SrvFiles*>(server.findMap(typeNumberOf(TypeIndex::File))))
			refusedFiles = files->dropRowsOutside();
		return true;
	};
	if (!withStagingServer(staging, looper, progress, load, &error))
		return std::string(kDatabaseFileName) + " in the archive cannot be loaded" +
			(error.empty() ? "" : ": " + error);
	return "";
}

// The reader's and decompressor's own words name a block or a stream
// state; a person reading the state text or the events log is told first
// what they mean.
std::string readableArchiveFailure(const std::string& error)
{
	for (const char* damage :
		{"cannot read full tar_header", "bad header csum", "bad size field", "read failed", "damaged gzip data"})
		if (error.find(damage) != std::string::npos)
			return "the file is not a whole backup archive: it is cut short or damaged (" + error + ")";
	return error;
}

// The archive branch: the archive extracted into the staging directory, which
// must then hold a store the server can load.
bool extractIntoStaging(const std::string& file, const ImportPlaces& places, zt::Looper& looper,
	const BackupProgress& progress, std::string* error, size_t& refusedFiles)
{
	// The entries' paths are weighed where the store will live.
	ExtractLimits limits;
	limits.placeBytes = places.dataDir.size();
	if (!readBackup(file, places.staging, progress, error, limits))
		return false;
	std::string reason = stagedStoreRefusal(places.staging, looper, progress, refusedFiles);
	if (reason.empty())
		return true;
	removeStoreTree(places.staging, "what was extracted", progress);
	return fail(error, reason);
}

}  // namespace

bool importStore(const std::string& file, const std::string& dataDir, zt::Looper& looper,
	const BackupProgress& progress, std::string* error, std::string* refused)
{
	zt::logInfo({}, "App: import");
	ImportPlaces places = importPlacesFor(dataDir);
	recoverInterruptedImport(places.dataDir, progress);
	struct stat st;
	if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return fail(error, "no import file " + file);
	sayServer("import backup " + file + " " + std::to_string(st.st_size));
	if (!makeStagingDirectory(places, error))
		return false;

	zt::logDebug({}, "Server: load xml backup " + std::to_string(st.st_size));
	XmlImportResult xml = importXmlIntoStaging(file, places.staging, looper, progress);
	size_t refusedFiles = 0;  // an archive's File rows dropped at the files store's gate
	if (xml.outcome != XmlImportOutcome::Imported) {
		deleteNode(places.staging);
		if (xml.outcome == XmlImportOutcome::Failed)
			return fail(error, "xml import failed: " + xml.error);
		std::string archiveError;
		if (!extractIntoStaging(file, places, looper, progress, &archiveError, refusedFiles)) {
			if (looksGzipped(file))
				return fail(error, readableArchiveFailure(archiveError));
			return fail(error, "neither an xml export nor a backup archive (" + xml.error + "; " + archiveError + ")");
		}
	}
	if (!swapInStaging(places, error))
		return false;
	if (refused && xml.outcome == XmlImportOutcome::Imported && xml.dropped > 0)
		*refused = "refused " + std::to_string(xml.dropped) + " of " + std::to_string(xml.objects) +
			" objects of the export: wardex.log says why, after \"import backup " + file + "\"";
	else if (refused && refusedFiles > 0)
		*refused = "refused " + std::to_string(refusedFiles) +
			" File rows of the archive whose path leaves the files folder: wardex.log says why, after \"import "
			"backup " +
			file + "\"";
	return true;
}
