// A program started by a test: ZT_ROOT set, stdout and stderr in a log file in
// the platform root. The destructor stops it and, when the running test has
// failed, prints its log into the test's output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wardex::test {

class Process {
public:
	// Starts path with args. root is the platform root (empty: this process's
	// ZT_ROOT); the log goes to <root>/log/<program>.<n>.log. A program that
	// cannot be started shows as one that exited with 127. The program is
	// killed should the starting thread end first (PR_SET_PDEATHSIG): start
	// programs from the test's own thread.
	Process(const std::string& path, const std::vector<std::string>& args, const std::string& root = "");
	~Process();
	Process(const Process&) = delete;
	Process& operator=(const Process&) = delete;

	pid_t pid() const { return pid_; }
	// Its resident memory (VmRSS) in KiB; -1 when it cannot be read.
	long residentKb() const;
	const std::string& name() const { return name_; }
	const std::string& logPath() const { return logPath_; }
	// What the program wrote to its log file so far.
	std::string log() const;
	// The same with what its bounded log moved aside (".1") before it.
	std::string logWithMovedAside() const;

	bool running();
	// SIGTERM, then SIGKILL when it has not ended after grace. Returns exitStatus().
	int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
	// Waits until it ends by itself; false when it still runs after wait.
	bool wait(std::chrono::milliseconds wait);
	// -1 while it runs; its exit code, or 128 + the signal that ended it.
	int exitStatus();

	// The log between header and footer lines, as printed for a failed test.
	std::string report() const;
	// The same, for a failure message: the destructor then does not print it again.
	std::string takeReport();

private:
	void reap(bool block);

	std::string name_;
	std::string logPath_;
	pid_t pid_ = -1;
	int status_ = -1;  // exitStatus() once ended
	bool reported_ = false;
};

}  // namespace wardex::test
