// A stand-in router for tests: a broker of its own and `talmord --router` in
// a platform root of its own (a short folder under /tmp: a broker's socket
// path has to fit 107 bytes), its management port on a
// loopback address chosen for this test process (so that tests running side
// by side never meet on a port).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kitbag/address.h"
#include "tests/support/bus_peer.h"
#include "tests/support/process.h"

namespace wardex::test {

// A loopback address for the n-th router (1..250) of this test process.
zt::IPv4 standInRouterAddress(uint32_t n);

class StandInRouter {
public:
	// n: the router's number in the test; settings: lines of the router's
	// configuration file besides address, port, user and password. The root
	// is removed at the end, unless the test failed.
	StandInRouter(uint32_t n, std::string password, std::string settings = "");
	~StandInRouter();
	StandInRouter(const StandInRouter&) = delete;
	StandInRouter& operator=(const StandInRouter&) = delete;

	// Starts the broker (when not running) and talmord; false with a test
	// failure when the router did not come to serve.
	bool start();
	// Stops talmord only: the management port closes, the router's bus stays.
	// Its exit status (Process::stop), -1 when it was not running.
	int stopTalmord();
	// The lines of the router's ARP table (as the kernel's, below its
	// heading), behind its MAC table [20, 8] from the next start on; without
	// one the router shows the host's.
	bool setArpTable(const std::string& lines);

	zt::IPv4 address() const { return address_; }
	const std::string& root() const { return root_; }
	const std::string& user() const { return user_; }
	const std::string& password() const { return password_; }
	std::string socketPath() const { return root_ + "/run/courier.sock"; }
	// Everything the router's talmord wrote so far (all of its runs).
	std::string log() const;
	// A plain client of the router's own bus.
	std::unique_ptr<BusPeer> connectClient();

private:
	bool waitServed(uint32_t number);

	std::string root_;
	zt::IPv4 address_;
	std::string user_ = "admin";
	std::string password_;
	std::string settings_;
	bool ownArpTable_ = false;
	std::unique_ptr<Process> broker_;
	std::unique_ptr<Process> talmord_;
	std::string earlierLogs_;
};

}  // namespace wardex::test
