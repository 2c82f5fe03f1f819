// The application object: start, the job queue, the main loop and its end,
// progress reports and the database watchdog.
#include "server/app/app.h"

#include <fcntl.h>
#include <ostream>
#include <unistd.h>

#include <sqlite3.h>

#include "base/schema/common.h"
#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/core/server.h"
#include "server/core/statics.h"
#include "server/db/database.h"
#include "server/db/trial_commit.h"
#include "server/files/filetool.h"

namespace {

// The settings commands; each needs 640 like the shutdown command.
constexpr uint32_t kSettingsCommands[] = {1, 2, 4, 3};

}  // namespace

App::App(ServerLooper& looper)
	: looper_(looper),
	  holder_(*this),
	  enableRetryTimer_([this] { retryEnable(); }, &looper),
	  watchdogTimer_([this] { checkDb(); }, &looper)
{
}

App::~App()
{
	enableRetryTimer_.stop();
	watchdogTimer_.stop();
	if (server_)
		disable();
	if (looper_.findHandler(HANDLER_SETTINGS) == &holder_)
		looper_.removeHandler(HANDLER_SETTINGS);
}

void App::start()
{
	int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		uint32_t seed = 0;
		if (::read(fd, &seed, sizeof seed) == sizeof seed)
			runId_ = seed;
		::close(fd);
	} else {
		zt::logWarning({}, "App: no random seed");
	}
	looper_.addHandler(HANDLER_SETTINGS, &holder_);
	for (uint32_t command : kSettingsCommands)
		holder_.getPolicies().set_policy(command, zt::PERM_SHUTDOWN);
	holder_.init();
	record().runId = runId_;
	zt::logDebug({}, "run in");
}

bool App::step(bool block)
{
	if (jobs_.empty()) {
		record().currentJob.clear();
		transferPath_.clear();
		return looper_.step(block);
	}
	looper_.step(false);
	// A copy: the job may post others, which go behind it.
	Job job = jobs_.front();
	record().currentJob = job.text;
	publishState(job.text);
	if (job.run)
		job.run();
	// The job's last progress, when it was held back, is its final state.
	publishHeldState();
	jobs_.pop_front();
	return true;
}

int App::run()
{
	while (step(true)) {
	}
	return finish();
}

int App::finish()
{
	ending_ = true;
	disable();
	zt::logDebug({}, "run out");
	transferPath_.clear();
	jobs_.clear();
	enableRetryTimer_.stop();
	watchdogTimer_.stop();
	deleteNode(zt::platformPath(kShutdownMarker));
	zt::logDebug({}, "main out");
	return 0;
}

void App::post(std::string text, std::function<void()> run)
{
	if (record().currentJob.empty())
		record().currentJob = text;
	jobs_.push_back({std::move(text), std::move(run)});
}

void App::progress(const std::string& text)
{
	if (record().currentJob.empty() && !ending_)
		zt::logWarning({}, "App: step while not busy: " + text + " " + zt::backtraceString());
	std::string state = record().currentJob + ": " + text;
	if (state != record().state) {
		// A get reads the newest text; subscribers hear of it at the pacer's rate.
		record().state = std::move(state);
		if (statePacer_.changed())
			holder_.changed(false);
	}
	if (prefault_)
		prefault_->step();
	looper_.step(false);
}

void App::publishState(const std::string& state)
{
	// A progress text held back goes first: it often says why the job ends
	// as it does ("... 100% complete", a failure's reason).
	publishHeldState();
	record().state = state;
	holder_.changed(false);
	statePacer_.sent();
}

void App::publishHeldState()
{
	if (statePacer_.takeHeld())
		holder_.changed(false);
}

void App::checkDb()
{
	int code = 0;
	if (server_) {
		code = server_->dbFailure();
	}
	if (code != 0) {
		std::string text = sqlite3_errstr(code);
		warningsLog() << "db failure: " << text << std::endl;
		// The failure may pass (space freed on a full disk): the stopped
		// server tries a commit every second and is enabled again once one
		// passes. Until then it says why it is stopped, in its state and to
		// every request a handler would have taken.
		post("db failure: " + text, [this, text] {
			keepLostChanges(text);
			// The refusal first: stopping the server steps the loop, and a
			// request it takes then is told why the server stops.
			setDbFailure(text);
			disable();
			publishState("db failure: " + text);
			enableRetryTimer_.start(kEnableRetryDelay);
		});
		return;
	}
	watchdogTimer_.start(kDbWatchdogPeriod);
}

// The commit window lets a client hear of a change before it is on disk: a
// failed commit loses what it and the commits behind it held. Nobody would
// know, so the count goes to the events log once the server runs again.
void App::keepLostChanges(const std::string& reason)
{
	uint64_t lost = server_ && server_->database() ? server_->database()->uncommittedChanges() : 0;
	if (!lost)
		return;
	std::string line = std::to_string(lost) + " changes lost in the db failure: " + reason;
	warningsLog() << line << std::endl;
	heldJobFailures_.push_back(line);
}

void App::retryEnable()
{
	// The trial runs outside any job, so that the state keeps telling of
	// the failure while the disk stays full.
	if (!dbFailure_.empty() && (!jobs_.empty() || !trialCommitPasses(resolveDataDirectory(record().dataDirectory)))) {
		enableRetryTimer_.start(kEnableRetryDelay);
		return;
	}
	post("applying settings: enabling", [this] { enable(); });
}

void App::setDbFailure(const std::string& reason)
{
	dbFailure_ = reason;
	trialFailure_.clear();
	looper_.setRefusal(reason.empty() ? "" : "wardex is stopped by a db failure: " + reason);
}

bool App::trialCommitPasses(const std::string& dir)
{
	if (dbFailure_.empty())
		return true;
	std::string error = kBadDataDirectoryText;
	if (!dir.empty() && trialCommit(dir + "/" + kDatabaseFileName, &error)) {
		zt::logInfo({}, "App: trial commit passed after the db failure: " + dbFailure_);
		setDbFailure("");
		return true;
	}
	if (error != trialFailure_)
		zt::logWarning({}, "App: trial commit failed: " + error);
	trialFailure_ = error;
	return false;
}
