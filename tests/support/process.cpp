/*
 * Forks and executes a program with its output in a log file, then follows it through waitpid. The
 * state is pid_ and status_: status_ stays -1 until reap collects the child, and running,
 * exitStatus, wait and stop all learn of the end through reap. Once status_ is set, the pid is
 * neither waited for nor signalled again, as the kernel may have given it to another process.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/support/log_files.h"

extern char** environ;

namespace wardex::test {

namespace fs = std::filesystem;

namespace {

std::atomic<int> logCounter{0};

}  // namespace

Process::Process(const std::string& path, const std::vector<std::string>& args, const std::string& root)
	: name_(fs::path(path).filename().string())
{
	std::string rootDir = root;
	if (rootDir.empty()) {
		const char* env = std::getenv("ZT_ROOT");
		rootDir = env ? env : fs::temp_directory_path().string();
	}
	std::error_code ec;
	fs::create_directories(rootDir + "/log", ec);
	logPath_ = rootDir + "/log/" + name_ + "." + std::to_string(++logCounter) + ".log";

	// Everything the child needs is built before fork: after it, only
	// async-signal-safe calls are allowed in a threaded parent.
	std::vector<std::string> argStrings{path};
	argStrings.insert(argStrings.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (auto& a : argStrings)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	std::vector<std::string> envStrings;
	// An inherited ZT_ROOT is dropped, or the child could find it ahead of the one appended below.
	for (char** e = environ; *e; e++)
		if (std::string_view(*e).substr(0, 8) != "ZT_ROOT=")
			envStrings.push_back(*e);
	envStrings.push_back("ZT_ROOT=" + rootDir);
	// Pointers are taken only once envStrings is complete, as growing it could move the strings
	// they point into.
	std::vector<char*> envp;
	for (auto& e : envStrings)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	pid_t parent = ::getpid();

	pid_ = ::fork();
	if (pid_ == 0) {
		// A test that crashes must not leave its programs running.
		::prctl(PR_SET_PDEATHSIG, SIGKILL);
		// The parent may have ended before prctl took effect, and then no signal would come; a
		// changed parent pid shows that.
		if (::getppid() != parent)
			::_exit(127);
		int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd >= 0) {
			::dup2(fd, 1);
			::dup2(fd, 2);
		}
		int devNull = ::open("/dev/null", O_RDONLY);
		if (devNull >= 0)
			::dup2(devNull, 0);
		// The test may block or ignore signals for a runner of its own; the
		// program starts with the defaults.
		for (int signo : {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGCHLD})
			::signal(signo, SIG_DFL);
		// The signal mask survives execve, so it is cleared here.
		sigset_t none;
		sigemptyset(&none);
		::sigprocmask(SIG_SETMASK, &none, nullptr);
		::execve(path.c_str(), argv.data(), envp.data());
		const char msg[] = "cannot execute the program\n";
		(void)!::write(2, msg, sizeof msg - 1);
		::_exit(127);
	}
	if (pid_ < 0) {
		ADD_FAILURE() << "fork failed for " << path;
		status_ = 127;
	}
}

Process::~Process()
{
	stop();
	if (::testing::Test::HasFailure() && !reported_)
		std::cerr << report();
}

std::string Process::log() const { return fileText(logPath_); }

std::string Process::logWithMovedAside() const { return fileText(logPath_ + ".1") + log(); }

std::string Process::takeReport()
{
	reported_ = true;
	return report();
}

std::string Process::report() const
{
	return "----- log of " + name_ + " (pid " + std::to_string(pid_) + ", " + logPath_ + ") -----\n" + log() +
		"----- end of " + name_ + " -----\n";
}

void Process::reap(bool block)
{
	if (pid_ <= 0 || status_ >= 0)
		return;
	int raw = 0;
	pid_t r;
	do
		r = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
	while (r < 0 && errno == EINTR);
	// With WNOHANG, waitpid answers 0 while the child runs, which leaves status_ at -1.
	if (r != pid_)
		return;
	if (WIFEXITED(raw))
		status_ = WEXITSTATUS(raw);
	else if (WIFSIGNALED(raw))
		status_ = 128 + WTERMSIG(raw);
}

bool Process::running()
{
	reap(false);
	return pid_ > 0 && status_ < 0;
}

int Process::exitStatus()
{
	reap(false);
	return status_;
}

bool Process::wait(std::chrono::milliseconds wait)
{
	auto deadline = std::chrono::steady_clock::now() + wait;
	while (running()) {
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

int Process::stop(std::chrono::milliseconds grace)
{
	if (!running())
		return status_;
	::kill(pid_, SIGTERM);
	if (!wait(grace)) {
		::kill(pid_, SIGKILL);
		// SIGKILL cannot be caught, so this blocks only until the kernel has ended the child; one
		// killed this way gives 128 + 9 = 137.
		reap(true);
	}
	return status_;
}

long Process::residentKb() const
{
	std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
	std::string line;
	// stol skips the blanks after the label and stops at the unit: "VmRSS:   5120 kB" gives 5120.
	// A child that has ended but is not yet reaped has no such line and gives -1.
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	return -1;
}

}  // namespace wardex::test
