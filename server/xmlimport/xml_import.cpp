// importXmlExport: reads the export's nodes into the maps through the
// V3ImportHelper and commits the result.
#include "server/xmlimport/xml_import.h"

#include <sys/stat.h>

#include <sqlite3.h>

#include "base/schema/common.h"
#include "base/schema/file_content.h"
#include "common/maps/catalogue.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/lstream.h"
#include "server/db/database.h"
#include "server/log/source_log.h"
#include "server/xmlimport/v3_import_helper.h"
#include "server/xmlimport/xml_reader.h"

namespace {

// Where the maps' rows and the File contents go while the import runs; what
// was in force before comes back afterwards.
class ImportTargets {
public:
	ImportTargets(MapServices& services, ServerDatabase& database, FilesFolder& files, const std::string& filesDir)
		: services_(services),
		  files_(files),
		  rows_(database),
		  previousRows_(services.rows),
		  previousFiles_(files.path())
	{
		services_.rows = &rows_;
		files_.set(filesDir);
	}
	~ImportTargets()
	{
		services_.rows = previousRows_;
		files_.set(previousFiles_);
	}
	ImportTargets(const ImportTargets&) = delete;
	ImportTargets& operator=(const ImportTargets&) = delete;

private:
	MapServices& services_;
	FilesFolder& files_;
	DatabaseRowStore rows_;
	ObjectRowStore* previousRows_;
	std::string previousFiles_;
};

std::string withSlash(std::string dir)
{
	if (dir.empty() || dir.back() != '/')
		dir += '/';
	return dir;
}

}  // namespace

XmlImportResult importXmlExport(const std::string& file, const std::string& dataDir, ServerDatabase& database,
	MapCatalogue& maps, const ImportProgress& progress)
{
	XmlImportResult result;
	ref<XmlReader> reader = XmlReader::openFile(file);
	ref<XmlNode> node;
	bool more = reader->next(node);
	if (!more && !reader->errorText().empty()) {
		result.error = reader->errorText();
		if (reader->objectTooLarge()) {
			sayServer(zt::LogLevel::Error, "bad xml backup: " + result.error);
			result.outcome = XmlImportOutcome::Failed;
			return result;
		}
		// Most likely an archive, which the import tries next: no fault yet.
		zt::logDebug({}, "Server: bad xml backup: " + result.error);
		return result;
	}
	std::string dir = withSlash(dataDir);
	::mkdir(dir.c_str(), 0777);
	if (!database.isOpen() && !database.open(dataDir)) {
		result.error = "cannot open the database";
		return result;
	}
	::mkdir((dir + "files").c_str(), 0777);
	ImportTargets targets(maps.services(), database, Common::current()->filesFolder(), dir + "files");
	ref<V3ImportHelper> helper(new V3ImportHelper(database, maps));
	for (; more && helper->refusal().empty(); more = reader->next(node)) {
		result.objects++;
		if (progress)
			progress("importing xml backup object #" + std::to_string(result.objects));
		helper->take(node);
	}
	// An error after the first object ends the reading; what was read stays
	// and is converted, but the import as a whole has failed. So does an
	// object the store could not take.
	result.error = helper->refusal().empty() ? reader->errorText() : helper->refusal();
	if (!result.error.empty())
		sayServer(zt::LogLevel::Error, "bad xml backup: " + result.error);
	reader = nullptr;
	helper->convert();
	result.dropped = helper->droppedObjects();
	if (result.error.empty() && !helper->refusal().empty()) {
		result.error = helper->refusal();  // a held-back element
		sayServer(zt::LogLevel::Error, "bad xml backup: " + result.error);
	}
	helper = nullptr;

	// Closing commits the write transaction that holds the whole import and
	// waits for the worker, so its outcome can be read afterwards. One that
	// never ran (the worker ended at an earlier failure) failed too.
	ref<DBTransaction> commit = database.hasPendingWrites() ? database.writeTransaction() : nullptr;
	database.close();
	if (commit && (commit->result != 0 || commit->execEnd == DBTransaction::kUnset)) {
		std::string reason = std::string("final commit failed: ") +
			(commit->result != 0 ? sqlite3_errstr(commit->result) : "not run");
		sayServer(zt::LogLevel::Error, reason);
		result.error = result.error.empty() ? reason : result.error + "; " + reason;
	}
	result.outcome = result.error.empty() ? XmlImportOutcome::Imported : XmlImportOutcome::Failed;
	return result;
}
