// TestAgent: a real snmpd for the SNMP tests, on a loopback high port with a
// configuration of the test's own (read access for one community, from
// 127.0.0.1 only, and write access to sysContact alone for another, so that
// a test can change a value while the server reads it), its state kept in
// the test's root; and net-snmp's command-line tools run against it for the
// expected answers.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/schema/rule_types.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/support/peer_start.h"
#include "tests/support/process.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace snmptest {

class TestAgent {
public:
	static constexpr const char* kCommunity = "wardexro";
	static constexpr const char* kSysName = "wardex-test";
	static constexpr const char* kSysContact = ".1.3.6.1.2.1.1.4.0";
	static constexpr const char* kInterfacesOnly = ".1.3.6.1.2.1.2";  // the interfaces group of MIB-2

	// Starts snmpd under root with extra lines after the test's own; false
	// (with "snmpd did not start: <its log>" as the failure) when it did not come up.
	// With a subtree (".1.3.6.1.2.1.2"), the community reads that subtree only:
	// an agent without the other MIBs. With addresses above 1 it answers on
	// 127.0.0.1 up to 127.0.0.<addresses>, the same port: as many devices.
	bool start(wardex::test::TestRoot& root, const std::string& extra = "", const std::string& subtree = "",
		uint32_t addresses = 1)
	{
		std::string dir = root("/snmp");
		std::string persistent = dir + "/persist";
		for (const std::string& folder : {dir, persistent})
			::mkdir(folder.c_str(), 0777);
		// Neither the agent nor the tools read the machine's or the user's setup.
		setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
		setenv("SNMPCONFPATH", persistent.c_str(), 1);
		setenv("MIBDIRS", persistent.c_str(), 1);
		setenv("MIBS", "", 1);
		port = wardex::test::reservedPort();
		if (port == 0)
			return false;
		std::string conf = "/snmp/snmpd.conf";
		if (!root.writeFile(conf,
				std::string("rocommunity ") + kCommunity + " 127.0.0.1" + (subtree.empty() ? "" : " " + subtree) +
					"\nrwcommunity " + kWriteCommunity + " 127.0.0.1 .1.3.6.1.2.1.1.4\nsysName " + kSysName +
					"\nsysLocation lab\n" + extra))
			return false;
		std::string listen;
		for (uint32_t n = 1; n <= addresses; n++)
			listen += (n > 1 ? ",udp:127.0.0." : "udp:127.0.0.") + std::to_string(n) + ":" + std::to_string(port);
		agent = wardex::test::startPeer("snmpd", "/usr/sbin/snmpd", wardex::test::snmpdArguments(root(conf), listen),
			root.path(), wardex::test::logSays(wardex::test::kSnmpdReady));
		return agent != nullptr;
	}

	// Tries and time-outs of the requests to this agent that hold on a
	// loaded machine: snmpd forks a pass program for every request of a
	// table it serves that way, and a build beside the test slows that.
	static void loadedMachineTiming(SnmpProfile& profile)
	{
		profile.tryCount = 3;
		profile.tryTimeout = 5000;
	}

	~TestAgent()
	{
		agent.reset();
		for (const char* name : {"SNMP_PERSISTENT_DIR", "SNMPCONFPATH", "MIBDIRS", "MIBS"})
			unsetenv(name);
	}

	// The "-On" lines of a net-snmp tool (snmpget, snmpwalk, snmpbulkwalk) for oid.
	std::vector<std::string> tool(const std::string& program, const std::string& oid, const std::string& options = "")
	{
		std::string line = program + " -On -r 2 -t 5 -v2c -c " + kCommunity + " " + options +
			" 127.0.0.1:" + std::to_string(port) + " " + oid;
		std::vector<std::string> lines;
		std::istringstream out(wardex::test::shellCommand(line).output);
		for (std::string l; std::getline(out, l);)
			if (!l.empty() && l[0] == '.')
				lines.push_back(l);
		return lines;
	}
	// Sets sysContact.0 to text (a word); false when the agent did not take it.
	bool setContact(const std::string& text)
	{
		return wardex::test::shellCommand(std::string("snmpset -r 2 -t 5 -v2c -c ") + kWriteCommunity +
				   " 127.0.0.1:" + std::to_string(port) + " " + kSysContact + " s " + text)
				   .status == 0;
	}
	// The value after " = TYPE: " of a one-line answer; "" when there is none.
	static std::string valueOf(const std::string& line)
	{
		size_t colon = line.find(": ", line.find(" = "));
		return colon == std::string::npos ? "" : line.substr(colon + 2);
	}

	// The interfaces as the server names them: ifDescr and " (ifIndex)".
	std::set<std::string> interfaceNames()
	{
		const std::string column = ".1.3.6.1.2.1.2.2.1.2";
		std::set<std::string> names;
		for (const std::string& line : tool("snmpwalk", column)) {
			std::string descr = valueOf(line);
			if (descr.size() >= 2 && descr.front() == '"')
				descr = descr.substr(1, descr.size() - 2);
			std::string index = line.substr(column.size() + 1);
			names.insert(descr + " (" + index.substr(0, index.find(' ')) + ")");
		}
		return names;
	}

	// The MAC mappings the agent's tables give, by snmpwalk: (address in
	// host order, MAC, source) of each address on an interface with a 6-byte
	// MAC (source 2) and of each ARP entry with one (source 3).
	std::set<std::tuple<uint32_t, std::string, uint32_t>> expectedMacMappings()
	{
		const std::string ifPhys = ".1.3.6.1.2.1.2.2.1.6", ipIf = ".1.3.6.1.2.1.4.20.1.2",
						  arpPhys = ".1.3.6.1.2.1.4.22.1.2";
		std::map<uint32_t, std::string> macOfInterface;
		for (const std::string& line : tool("snmpwalk", ifPhys, "-Ox"))
			if (std::vector<uint32_t> index = indexAfter(line, ifPhys); !index.empty())
				macOfInterface[index[0]] = hexBytes(valueOf(line));
		std::set<std::tuple<uint32_t, std::string, uint32_t>> expected;
		auto add = [&](const std::vector<uint32_t>& a, const std::string& mac, uint32_t source) {
			if (a.size() == 4 && mac.size() == 6 && mac != std::string(6, '\0'))
				expected.emplace((a[0] << 24) | (a[1] << 16) | (a[2] << 8) | a[3], mac, source);
		};
		for (const std::string& line : tool("snmpwalk", ipIf))
			if (std::vector<uint32_t> index = indexAfter(line, ipIf); !index.empty())
				add(index, macOfInterface[uint32_t(std::stoul(valueOf(line)))], 2);
		for (const std::string& line : tool("snmpwalk", arpPhys, "-Ox")) {
			std::vector<uint32_t> index = indexAfter(line, arpPhys);
			if (!index.empty())
				add(std::vector<uint32_t>(index.begin() + 1, index.end()), hexBytes(valueOf(line)), 3);
		}
		return expected;
	}

	// "Hex-STRING: 02 FC 00 00 00 01" as bytes.
	static std::string hexBytes(const std::string& value)
	{
		std::string bytes;
		std::istringstream in(value.substr(value.find(':') + 1));
		for (std::string pair; in >> pair;)
			bytes += char(std::stoul(pair, nullptr, 16));
		return bytes;
	}
	// The OID components after prefix in a "-On" line; none for a line that
	// names no row below it (an empty table answers "No Such Instance" on the
	// column itself).
	static std::vector<uint32_t> indexAfter(const std::string& line, const std::string& prefix)
	{
		std::string oid = line.substr(0, line.find(' '));
		std::vector<uint32_t> index;
		if (oid.size() <= prefix.size() + 1 || oid.compare(0, prefix.size() + 1, prefix + ".") != 0)
			return index;
		std::istringstream in(oid.substr(prefix.size() + 1));
		for (std::string part; std::getline(in, part, '.');)
			index.push_back(uint32_t(std::stoul(part)));
		return index;
	}

	uint16_t port = 0;
	std::unique_ptr<wardex::test::Process> agent;

private:
	static constexpr const char* kWriteCommunity = "wardexrw";
};

}  // namespace snmptest
