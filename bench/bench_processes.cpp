/*
 * Builds a private environment for a benchmark and takes it down again. makeRoot comes first,
 * because programs started later inherit ZT_ROOT and keep their sockets and files below that
 * directory. Children started through spawn are recorded for stopAll, while those from start alone
 * stay with the caller. Programs need time to come up, so the start-up waits poll up to 500 times
 * with 10 ms pauses.
 */
#include "bench/bench_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/udp_collector.h"
#include "platform/courier/errors.h"

namespace bench {

bool BenchProcesses::makeRoot(const std::string& pattern)
{
	// mkdtemp overwrites the X's in place, so it needs a writable copy of the pattern.
	std::string dir = pattern;
	if (!mkdtemp(dir.data()))
		return false;
	root_ = dir;
	setenv("ZT_ROOT", root_.c_str(), 1);
	sweeper_.start(root_);
	return true;
}

pid_t BenchProcesses::start(const std::vector<std::string>& args, const std::string& log)
{
	pid_t pid = forkChild();
	if (pid == 0) {
		int out = log.empty() ? open("/dev/null", O_WRONLY) : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out >= 0) {
			dup2(out, 1);
			dup2(out, 2);
		}
		std::vector<char*> argv;
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		execvp(argv[0], argv.data());
		// Reached only when execvp fails; 127 is the shell's status for a command not found.
		_exit(127);
	}
	return pid;
}

std::vector<std::string> BenchProcesses::commandFromEnv(const char* variable, const std::string& fallback)
{
	const char* given = std::getenv(variable);
	std::vector<std::string> words;
	// Splits at white space only, without quoting, so a path containing a space becomes two words.
	// An unset or blank variable gives no words and leads to the fallback.
	for (std::istringstream in(given ? given : ""); in;) {
		std::string word;
		if (in >> word)
			words.push_back(word);
	}
	if (words.empty())
		words.push_back(fallback);
	return words;
}

std::vector<std::string> BenchProcesses::wardexCommand(const char* variable, const std::string& program)
{
	std::vector<std::string> command = commandFromEnv(variable, program);
	command.insert(command.end(), {"--syslog-address", "127.0.0.1"});
	return command;
}

pid_t BenchProcesses::spawn(const std::vector<std::string>& args, const std::string& log)
{
	pid_t pid = start(args, log);
	if (pid > 0)
		children_.push_back(pid);
	return pid;
}

uint16_t BenchProcesses::startSnmpAgent(const std::string& config,
	const std::function<std::string(uint16_t port)>& listenOn)
{
	mkdir((root_ + "/mibs").c_str(), 0700);
	setenv("SNMP_PERSISTENT_DIR", root_.c_str(), 1);
	setenv("SNMPCONFPATH", root_.c_str(), 1);
	setenv("MIBDIRS", (root_ + "/mibs").c_str(), 1);
	setenv("MIBS", "", 1);
	// The temporary stream is closed at the end of this statement, so the configuration is on file
	// before snmpd starts.
	std::ofstream(root_ + "/snmpd.conf") << config;
	uint16_t port = bench::freeLoopbackUdpPort();
	if (port)
		spawn({"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", root_ + "/snmpd.conf",
				  listenOn ? listenOn(port) : "udp:127.0.0.1:" + std::to_string(port)},
			root_ + "/snmpd.log");
	return port;
}

bool BenchProcesses::startBroker(const std::string& log)
{
	brokerPid_ = spawn({COURIERD_BIN}, log);
	if (brokerPid_ <= 0)
		return false;
	std::string socketPath = brokerSocket();
	struct stat st;
	for (int i = 0; i < 500; i++) {
		if (stat(socketPath.c_str(), &st) == 0)
			return true;
		usleep(10000);
	}
	return false;
}

zt::Looper* BenchProcesses::connectClient()
{
	if (!client_)
		client_ = new zt::Looper;
	std::string error;
	for (int i = 0; i < 500 && !client_->isConnected(); i++)
		if (!client_->connect({}, &error))
			usleep(10000);
	return client_->isConnected() ? client_ : nullptr;
}

// Needs an earlier connectClient, as it uses client_ unchecked. The pauses alone add up to five
// seconds; time spent inside each exchange comes on top.
bool BenchProcesses::waitAnswered(const zt::message& request)
{
	for (int i = 0; i < 500; i++) {
		if (!zt::isError(client_->exchange(request, 2000)))
			return true;
		usleep(10000);
	}
	return false;
}

void BenchProcesses::stopAll(bool keepRoot)
{
	delete client_;
	client_ = nullptr;
	// All children are signalled before the first wait, so they shut down side by side. The root
	// goes only after they are reaped, when they can no longer write into it.
	for (pid_t pid : children_)
		kill(pid, SIGTERM);
	for (pid_t pid : children_)
		waitpid(pid, nullptr, 0);
	children_.clear();
	if (!root_.empty() && !keepRoot)
		(void)std::system(("rm -rf '" + root_ + "'").c_str());
	sweeper_.standDown();
}

}  // namespace bench
