// BusFixture: a test with a broker of its own. SetUp makes a fresh platform
// root and starts the courierd program there; startProgram starts the
// programs under test and waits until the broker knows them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bus_peer.h"
#include "tests/support/process.h"
#include "tests/support/test_root.h"

namespace wardex::test {

class BusFixture : public ::testing::Test {
protected:
	// Generous: a program started in a namespace of its own on a loaded machine
	// can take seconds to serve.
	static constexpr std::chrono::seconds kStartWait{30};

	void SetUp() override;
	void TearDown() override;
	// The root goes last, after the test's own members (a peer such as snmpd
	// writes its state into the root while it stops).
	~BusFixture() override;

	// Starts a program and waits until the broker reports servedNumber served.
	// nullptr (and a test failure showing the program's log) when the program
	// ended or the number did not appear in time.
	Process* startProgram(const std::string& path, const std::vector<std::string>& args, uint32_t servedNumber);

	// Kills the broker (SIGKILL, as a crash would) and starts a new one on the
	// same socket; the programs are left to find it.
	void restartBroker();
	// The two halves of a restart, for a test that starts programs while no
	// broker runs: the socket stays in place, with nobody behind it.
	void killBroker();
	// Starts courierd and greets it with the fixture's own connection.
	void startBroker();

	// The numbers the broker reports served; nullopt when it does not answer.
	std::optional<std::vector<uint32_t>> servedNumbers();

	// A new connection to the broker, greeted as a plain client; nullptr with a
	// test failure when that fails.
	std::unique_ptr<BusPeer> connectClient(std::optional<uint32_t> wantBits = std::nullopt);

	TestRoot& root() { return *root_; }
	Process& broker() { return *broker_; }
	std::string socketPath() const { return root_->socketPath(); }

private:
	std::unique_ptr<TestRoot> root_;
	std::unique_ptr<Process> broker_;
	std::vector<std::unique_ptr<Process>> programs_;
	std::unique_ptr<BusPeer> query_;  // the fixture's own connection for asking the broker
};

}  // namespace wardex::test
