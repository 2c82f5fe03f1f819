// The processes a benchmark runs beside itself: a platform root of its own
// under /tmp, the broker and other programs started in it, and one bus
// client. Everything is stopped, and the root removed, by stopAll().
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "platform/courier/looper.h"

namespace bench {

class BenchProcesses {
public:
	// Makes the root from a mkdtemp pattern ("/tmp/wardex-x-bench-XXXXXX")
	// and points ZT_ROOT at it; it is removed however the benchmark ends.
	bool makeRoot(const std::string& pattern);
	const std::string& root() const { return root_; }

	// Starts a program (a path, or a name looked up on PATH); its output goes
	// to log, or nowhere when log is empty. The caller waits for it; it ends
	// with the benchmark (forkChild).
	static pid_t start(const std::vector<std::string>& args, const std::string& log = "");
	// The words of the environment's variable (another build of a program,
	// or one under a profiler: "valgrind --tool=callgrind .../wardex"), else
	// the fallback program alone: so that two builds meet the same peers.
	static std::vector<std::string> commandFromEnv(const char* variable, const std::string& fallback);
	// A wardex command (variable's, else program) whose syslog listener
	// takes loopback only: a benchmark opens no port to the network.
	static std::vector<std::string> wardexCommand(const char* variable, const std::string& program);
	// start(), and the program is stopped with the others.
	pid_t spawn(const std::vector<std::string>& args, const std::string& log = "");
	// A child forked by the benchmark itself, stopped with the others.
	void adopt(pid_t pid) { children_.push_back(pid); }
	// Starts snmpd on a free loopback UDP port with config (snmpd.conf
	// lines); snmpd and the net-snmp tools then keep and read nothing outside
	// the root and load no MIB. It listens on 127.0.0.1, or where listenOn
	// says for that port (snmpd's transport list, loopback addresses only).
	// Returns the port, 0 when none was free.
	uint16_t startSnmpAgent(const std::string& config, const std::function<std::string(uint16_t port)>& listenOn = {});
	// Starts courierd and waits for its socket.
	bool startBroker(const std::string& log = "");
	pid_t brokerPid() const { return brokerPid_; }
	std::string brokerSocket() const { return root_ + "/run/courier.sock"; }
	// Connects the benchmark's own client (retrying while the broker starts).
	zt::Looper* connectClient();
	// Sends request until it is answered without an error (a peer still
	// starting), for five seconds at the most.
	bool waitAnswered(const zt::message& request);

	// Stops every child and removes the root unless keepRoot.
	void stopAll(bool keepRoot = false);

	zt::Looper* client() const { return client_; }

private:
	std::string root_;
	FolderSweeper sweeper_;
	std::vector<pid_t> children_;
	zt::Looper* client_ = nullptr;
	pid_t brokerPid_ = -1;
};

}  // namespace bench
