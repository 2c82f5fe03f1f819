// The work jobs of the settings commands export, import and vacuum: the data
// directory resolved from the record, the work, and its end state.
#include "platform/courier/lstream.h"
#include "server/app/app.h"
#include "server/backup/backup_jobs.h"

namespace {

void say(const std::string& text) { zt::logLine({}, "App: " + text); }

}  // namespace

void App::runStoreWork(const std::string& what, const StoreWork& work)
{
	std::string dir = resolveDataDirectory(record().dataDirectory);
	std::string error = "bad data directory";
	bool ok = !dir.empty() && work(dir, [this](const std::string& text) { progress(text); }, &error);
	if (!ok) {
		say(what + " failed: " + error);
		progress(error);
	}
	transferPath_.clear();
	publishState(what + (ok ? " done" : " failed"));
}

void App::exportBackup()
{
	say("export");
	runStoreWork("export", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		return exportStore(dir, transferPath_, progress, error);
	});
}

void App::runImport()
{
	// importStore says "import" itself.
	runStoreWork("import", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		return importStore(transferPath_, dir, looper_, progress, error);
	});
}

void App::vacuum()
{
	say("vacuum");
	runStoreWork("vacuum", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		return vacuumStore(dir, looper_, progress, error);
	});
}
