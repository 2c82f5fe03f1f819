// The work jobs of the settings commands export, import and vacuum: the data
// directory resolved from the record, the work, and its end state; the start
// on an imported store, and failures kept for the events log.
#include "platform/courier/lstream.h"
#include "server/app/app.h"
#include "server/backup/backup_jobs.h"
#include "server/backup/store_swap.h"
#include "server/core/server.h"
#include "server/log/source_log.h"

void App::runStoreWork(const std::string& what, const StoreWork& work)
{
	std::string refusal;
	std::string dir = resolveDataDirectory(record().dataDirectory, refusal);
	std::string error = dir.empty() ? refusedNameText(kBadDataDirectoryText, record().dataDirectory, refusal)
									: kBadDataDirectoryText;
	jobNote_.clear();
	bool ok = !dir.empty() &&
		work(
			dir, [this](const std::string& text) { progress(text); }, &error);
	const std::string done = what + " done" + (jobNote_.empty() ? "" : ": " + jobNote_);
	// Kept for the state once the server runs again: the failure stays
	// where clients look, not only in the log.
	if (what == "import")
		storeWorkNote_ = ok ? (jobNote_.empty() ? "" : done) : what + " failed: " + error;
	else
		storeWorkNote_ = ok ? "" : what + " failed: " + error;
	if (!ok) {
		zt::logError({}, "App: " + what + " failed: " + error);
		progress(error);
		reportJobFailure(what + " failed: " + error);
	}
	transferPath_.clear();
	publishState(ok ? done : what + " failed");
}

void App::exportBackup()
{
	sayApp(zt::LogLevel::Info, "export");
	runStoreWork("export", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		return exportStore(dir, transferPath_, progress, error);
	});
}

void App::runImport()
{
	// importStore says "import" itself.
	runStoreWork("import", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		if (!importStore(transferPath_, dir, looper_, progress, error, &jobNote_))
			return false;
		// With no enabling to follow, nothing would ever start on the new
		// store: it was loaded in staging, and is kept now.
		if (record().enabled)
			importAwaitingStart_ = true;
		else
			keepImportedStore(dir, progress);
		return true;
	});
}

void App::vacuum()
{
	sayApp(zt::LogLevel::Info, "vacuum");
	runStoreWork("vacuum", [this](const std::string& dir, const BackupProgress& progress, std::string* error) {
		return vacuumStore(dir, looper_, progress, error);
	});
}

void App::enableAfterStoreWork()
{
	runningNote_ = storeWorkNote_;
	storeWorkNote_.clear();
	enable();
	runningNote_.clear();
}

void App::enableAfterImport()
{
	// After a failed import the server runs on its old store: its state
	// says so, and why, until the next job; after one that refused objects,
	// it says how many and where the log tells why.
	enableAfterStoreWork();
	if (!importAwaitingStart_)
		return;
	importAwaitingStart_ = false;
	std::string dir = resolveDataDirectory(record().dataDirectory);
	if (serverStarted()) {
		// The state stays "running": the slices only let the loop serve.
		keepImportedStore(dir, [this](const std::string&) { looper_.step(false); });
		return;
	}
	std::string why = record().state;
	zt::logWarning({}, "App: the imported store did not start (" + why + "): putting back the old one");
	runningNote_ = "import failed: the imported store did not start: " + why;
	reportJobFailure(runningNote_);
	if (server_)
		stopServer();
	recoverInterruptedImport(dir, [this](const std::string& text) { progress(text); });
	enable();
	runningNote_.clear();
}

void App::recoverStoreBeforeEnable(const std::string& dir)
{
	if (!importAwaitingStart_)
		recoverInterruptedImport(dir, [this](const std::string& text) { progress(text); });
}

void App::reportJobFailure(const std::string& text)
{
	heldJobFailures_.push_back(text);
	if (serverStarted())
		logHeldJobFailures();
}

void App::logHeldJobFailures()
{
	for (const std::string& text : heldJobFailures_)
		server_->logEvent(text);
	heldJobFailures_.clear();
}
