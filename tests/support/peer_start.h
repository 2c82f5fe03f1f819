// Starting a real peer of a test (snmpd, dnsmasq, nmbd, the SMTP sink): the
// test waits until the peer says it serves. A peer that exits, or says
// nothing within a limit that leaves room for a loaded machine, fails the
// test with "<name> did not start: <its log>", so that no assertion of the
// test itself ever meets a peer that is not there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace wardex::test {

// How long a peer may take to start on a machine busy with builds.
constexpr std::chrono::seconds kPeerStartLimit{60};

// Whether the started peer serves now.
using PeerReady = std::function<bool(const Process& peer)>;

// A peer that is ready once its log holds text.
PeerReady logSays(std::string text);

// Starts path with args (Process: the log in root's log folder) and waits
// until ready holds. nullptr, with a test failure naming the peer and
// showing its log, when it exited or never got ready.
std::unique_ptr<Process> startPeer(const std::string& name, const std::string& path,
	const std::vector<std::string>& args, const std::string& root, const PeerReady& ready);

// snmpd's arguments for a test agent: in the foreground, logging to its
// output, reading only the configuration file conf, serving on address
// (such as "udp:127.0.0.1:20161"). Without its SMUX module, which every
// agent would otherwise bind on the fixed TCP port 199, where the agents of
// tests running side by side and the machine's own would meet.
std::vector<std::string> snmpdArguments(const std::string& conf, const std::string& address);

// snmpd says this once it serves.
constexpr const char* kSnmpdReady = "NET-SNMP version";

}  // namespace wardex::test
