// App: the one application object of the server process. It owns the settings
// holder (handler 100), the queue of jobs and, while the server is enabled,
// the object model and the server object. The main loop serves the bus while
// no job waits and runs one job at a time otherwise; a running job reports
// progress through the settings record and lets the bus be served meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "server/app/app_settings_holder.h"
#include "server/app/heap_prefault.h"
#include "server/app/server_looper.h"
#include "server/app/state_pacer.h"

class Common;
class Server;

// An enable that failed for a reason that may pass (data directory not ready,
// database not opening) and a database failure of the running server are
// retried after kEnableRetryDelay; the database is watched every kDbWatchdogPeriod.
constexpr std::chrono::milliseconds kEnableRetryDelay{1000};
constexpr std::chrono::milliseconds kDbWatchdogPeriod{1000};

class App {
public:
	struct Job {
		std::string text;
		std::function<void()> run;
	};

	explicit App(ServerLooper& looper);
	~App();
	App(const App&) = delete;
	App& operator=(const App&) = delete;

	// Draws the run id from /dev/urandom, registers the holder as handler 100 and
	// initialises it (which may queue the first enabling), prints "run in ".
	void start();
	// One turn of the main loop: with no job, one step of the runner
	// (blocking when block is set); else the first job runs. False once the
	// looper has left during a runner step with no job waiting.
	bool step(bool block);
	// The main loop: turns until the looper leaves, then finish().
	int run();
	// The end: disables, prints "run out", deletes the shutdown marker,
	// prints "main out". Returns the exit status (0).
	int finish();

	// Queues a job; the first job posted while idle becomes currentJob at once.
	void post(std::string text, std::function<void()> run);
	// A running job's progress: state = currentJob + ": " + text, published
	// when it changed, at most once per kStateNotifyInterval (the last one
	// held back goes out when the job ends); then one non-blocking step of
	// the runner.
	void progress(const std::string& text);

	// Job bodies and timer callbacks.
	void enable();
	void disable();
	void checkDb();
	// Holds the count of changes a failed commit lost for the events log.
	void keepLostChanges(const std::string& reason);
	// After a database failure, a trial commit first: only when it passes
	// is an enable posted, else the server stays stopped and says why.
	void retryEnable();
	// The settings commands' work on the stopped server's data directory
	// (app_backup.cpp): each ends with the state "<what> done" or
	// "<what> failed", after a progress report that says why it failed.
	void exportBackup();
	void runImport();
	void vacuum();
	// The enabling after an import: enables on the imported store and, once
	// it runs, lets the old store go; when it does not start, the old store
	// goes back and the server is enabled on it.
	// After a failed import the state reads "running; import failed: <reason>".
	void enableAfterImport();
	// The enabling after an export or a vacuum: after a failed one the state
	// reads "running; export failed: <reason>" (or vacuum), as after an import.
	void enableAfterStoreWork();
	// A settings command's failure, for the events log where clients see
	// it: written at once while the server runs, else when it next starts.
	void reportJobFailure(const std::string& text);

	// The resolved file of the export or import being queued; cleared when
	// the loop is idle.
	void setTransferPath(std::string path) { transferPath_ = std::move(path); }
	const std::string& transferPath() const { return transferPath_; }

	bool serverExists() const { return server_ != nullptr; }
	Server* server() const { return server_.get(); }
	// Whether the server is running (started after a successful load).
	bool serverStarted() const;
	SettingsStore& record() { return holder_.record(); }
	AppSettingsHolder& holder() { return holder_; }
	ServerLooper& looper() { return looper_; }
	size_t pendingJobs() const { return jobs_.size(); }
	uint32_t runId() const { return runId_; }
	bool enableRetryArmed() const { return enableRetryTimer_.isActive(); }
	bool watchdogArmed() const { return watchdogTimer_.isActive(); }

private:
	// Sets the state text and publishes the record at once, after the
	// progress text held back, if any.
	void publishState(const std::string& state);
	// Publishes the record when a progress text of it was held back.
	void publishHeldState();
	// The building and loading half of enable(); false when the server
	// object stays without being started.
	bool buildServer(const std::string& dir);
	void startServer();
	void stopServer();
	// Hooks of enable (app_backup.cpp): what a killed import left is undone
	// before the server is built, unless it is the import whose store is
	// being started; once started, the held job failures are logged.
	void recoverStoreBeforeEnable(const std::string& dir);
	void logHeldJobFailures();
	// While a database failure stands: a trial commit on dir's database;
	// when it passes the failure is over. True when none stands (then).
	bool trialCommitPasses(const std::string& dir);
	void setDbFailure(const std::string& reason);
	// Runs a settings command's work on the resolved data directory; a
	// failure is reported as progress with its reason, then the state is
	// "<what> done" or "<what> failed".
	using StoreWork = std::function<bool(const std::string& dataDir,
		const std::function<void(const std::string&)>& progress, std::string* error)>;
	void runStoreWork(const std::string& what, const StoreWork& work);

	ServerLooper& looper_;
	uint32_t runId_ = 0;
	AppSettingsHolder holder_;
	StatePacer statePacer_;
	// While an enable loads the store: each progress report is a step.
	HeapPrefault* prefault_ = nullptr;
	zt::Timer enableRetryTimer_;
	zt::Timer watchdogTimer_;
	std::deque<Job> jobs_;
	std::string transferPath_;
	bool importAwaitingStart_ = false;  // the old store is set aside
	std::string storeWorkNote_;         // why the last store job failed, or what an import refused; "" for neither
	std::string jobNote_;               // what the job done left out, after " done: " in its state
	std::string runningNote_;           // follows "running; " in the state when the server starts
	std::vector<std::string> heldJobFailures_;  // for the events log at the next start
	std::string dbFailure_;                     // the reason the last commit failed; "" once a trial passed
	std::string trialFailure_;                  // the last trial's reason, logged when it changes
	bool ending_ = false;                       // the last disable runs outside any job
	// The built-in functions' ids of the last start, which the next server
	// of this process gives them again.
	std::map<std::string, uint32_t> builtinFunctionIds_;
	std::unique_ptr<Common> common_;
	std::unique_ptr<Server> server_;
};
