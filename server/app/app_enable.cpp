// Enabling and disabling the server: the object model, the server object, its
// database and load, the periodic work, and all of it undone again.
#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "server/app/app.h"
#include "server/app/data_directory_check.h"
#include "server/backup/store_swap.h"
#include "server/core/server.h"
#include "server/core/statics.h"
#include "server/files/filetool.h"
#include "server/log/source_log.h"

bool App::serverStarted() const { return server_ && server_->started(); }

void App::enable()
{
	// An enable asked for meanwhile makes a pending retry needless.
	enableRetryTimer_.stop();
	if (!record().enabled)
		return;
	sayApp(zt::LogLevel::Info, "enable");
	std::string dir = resolveDataDirectory(record().dataDirectory);
	if (!dir.empty())
		recoverStoreBeforeEnable(dir);
	std::string unusable = dir.empty() ? "its name is refused" : dataDirectoryRefusal(dir);
	if (!unusable.empty()) {
		zt::logWarning({}, "App: data dir not ready: " + unusable);
		publishState("data dir not ready");
		enableRetryTimer_.start(kEnableRetryDelay);
		return;
	}
	if (!trialCommitPasses(dir)) {
		publishState("db failure: " + dbFailure_);
		enableRetryTimer_.start(kEnableRetryDelay);
		return;
	}
	if (server_) {
		// A second enable without a disable between: start from scratch.
		stopServer();
	}
	// The load reports progress every few hundred rows; each report lets
	// the heap's new pages in at once.
	HeapPrefault prefault;
	prefault_ = &prefault;
	if (buildServer(dir))
		startServer();
	prefault_ = nullptr;
}

bool App::buildServer(const std::string& dir)
{
	common_ = std::make_unique<Common>();
	setDataDirectory(dir);
	server_ = std::make_unique<Server>(looper_, [this](const std::string& text) { progress(text); });
	server_->keepBuiltinFunctionIdsIn(&builtinFunctionIds_);
	if (!server_->openDb(dir)) {
		zt::logError({}, "Server: cannot open database");
		// What keeps the database from opening (a full disk, a file system
		// not back yet) usually passes: try again as for a directory not ready.
		stopServer();
		enableRetryTimer_.start(kEnableRetryDelay);
		return false;
	}
	// Until the server has started, the looper answers "wardex is disabled".
	if (!server_->load()) {
		zt::logError({}, "Server: cannot read database");
		progress("cannot read database");
		return false;
	}
	return true;
}

void App::startServer()
{
	server_->start();
	eventsLog() << "Wardex started" << std::endl;
	server_->logEvent("Wardex started");
	logHeldJobFailures();
	looper_.setServing(true);
	publishState(runningNote_.empty() ? "running" : "running; " + runningNote_);
	watchdogTimer_.start(kDbWatchdogPeriod);
}

void App::stopServer()
{
	looper_.setServing(false);
	server_->cleanup();
	server_.reset();
	common_.reset();
}

void App::disable()
{
	sayApp(zt::LogLevel::Info, "disable");
	enableRetryTimer_.stop();
	watchdogTimer_.stop();
	if (server_)
		stopServer();
	publishState(record().currentJob + ": stopped");
}
