// The resolver service end to end: courierd, talmord and a dnsmasq of the
// test's own on a loopback high port, look-ups asked through ztc.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/peer_start.h"
#include "tests/support/ports.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"
#include "tests/talmord/ip4_or_zero.h"

namespace {

using wardex::test::ip4OrZero;
using wardex::test::runZtc;
using wardex::test::ZtcResult;

// Asks the resolver for names and addresses and checks the fields or the error text of its
// replies. SetUp starts talmord for each test; a test that needs a DNS server calls startDnsmasq
// first, which chooses the port that atServer then writes into requests. atServer keeps the
// command inside the message, and resolve takes it out again to pass it to ztc beside the
// remaining fields. The silent-server test sends one request over a bus connection of its own
// instead, because that request has to stay unanswered while another runs.
constexpr uint32_t kResolver = 14;
constexpr uint32_t kCmdName = 3, kCmdAddress = 4;
// Keys 1 to 4 go into requests, 5 and 6 are read from replies. Commands and keys are numbered
// separately, so kCmdName and kName are both 3 without meaning the same.
constexpr uint32_t kResolverServer = 1, kResolverPort = 2, kName = 3, kResolverAddress = 4, kNames = 5, kAddresses = 6;
constexpr const char* kDnsmasq = "/usr/sbin/dnsmasq";

// Keeps the order of the addresses, so a comparison with the result also checks the order of the
// answer. The values are already in network byte order, which is what inet_ntop reads.
std::vector<std::string> texts(const std::vector<zt::Be32>& addresses)
{
	std::vector<std::string> out;
	for (zt::Be32 a : addresses) {
		char text[INET_ADDRSTRLEN];
		inet_ntop(AF_INET, &a.value, text, sizeof text);
		out.push_back(text);
	}
	return out;
}

class ResolverTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TALMORD_BIN, {}, kResolver), nullptr);
	}

	// dnsmasq answering probe.test and multi.test from its options, and
	// NXDOMAIN for every other name under test.
	void startDnsmasq()
	{
		if (::access(kDnsmasq, X_OK) != 0)
			GTEST_SKIP() << kDnsmasq << " is not installed (Debian package dnsmasq-base)";
		// Has to be set before dnsmasq starts: the ready check below builds its request with
		// atServer, which reads this field.
		port = wardex::test::reservedPort();
		ASSERT_NE(port, 0);
		ZtcResult r;
		// The ready check is a whole look-up through talmord, so a started dnsmasq is known to
		// answer and not merely to run. r lives outside the check so that a failed start can print
		// what the look-up gave.
		dnsmasq = wardex::test::startPeer("dnsmasq", kDnsmasq,
			{"--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts", "--pid-file=", "--bind-interfaces",
				"--listen-address=127.0.0.1", "--port=" + std::to_string(port), "--local=/test/",
				"--address=/probe.test/10.0.0.2", "--host-record=multi.test,10.0.0.7",
				"--host-record=multi.test,10.0.0.5"},
			root().path(), [&](const wardex::test::Process&) {
				r = resolve(atServer(kCmdName, "probe.test"));
				return r.status == 0;
			});
		ASSERT_NE(dnsmasq, nullptr) << r.out << r.err;
	}

	// Reads what as a name for kCmdName and as a dotted IPv4 address for any other command. A
	// serverPort of 0 stands for the fixture's port.
	zt::message atServer(uint32_t command, const char* what, uint16_t serverPort = 0)
	{
		zt::message m;
		if (command == kCmdName)
			m.insert(kName, std::string(what));
		else
			m.insert(kResolverAddress, ip4OrZero(what));
		m.insert(kResolverServer, ip4OrZero("127.0.0.1"));
		m.insert(kResolverPort, uint32_t(serverPort ? serverPort : port));
		m.insert(zt::SYS_COMMAND, command);
		return m;
	}

	// Takes the request by value, since the command is removed before the rest becomes JSON; the
	// caller's message keeps it.
	ZtcResult resolve(zt::message request)
	{
		std::string command = std::to_string(request.get<uint32_t>(zt::SYS_COMMAND));
		request.remove(zt::SYS_COMMAND);
		return runZtc({"call", std::to_string(kResolver), "--cmd", command, zt::toJson(request)});
	}

	uint16_t port = 0;
	std::unique_ptr<wardex::test::Process> dnsmasq;
};

TEST_F(ResolverTest, ANamedServerGivesTheAddressesInAnswerOrder)
{
	startDnsmasq();
	const std::pair<const char*, std::vector<std::string>> cases[] = {
		{"probe.test", {"10.0.0.2"}},
		{"multi.test", {"10.0.0.7", "10.0.0.5"}},
	};
	for (const auto& [name, expected] : cases) {
		auto r = resolve(atServer(kCmdName, name));
		ASSERT_EQ(r.status, 0) << name << ": " << r.out << r.err;
		EXPECT_EQ(texts(r.reply.get<std::vector<zt::Be32>>(kAddresses)), expected) << r.out;
	}
}

TEST_F(ResolverTest, ANamedServerGivesTheNamesOfAnAddress)
{
	startDnsmasq();
	// dnsmasq's --host-record also makes the reverse record, which is what this look-up finds; no
	// separate option is given for it.
	auto r = resolve(atServer(kCmdAddress, "10.0.0.7"));
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(r.reply.get<std::vector<std::string>>(kNames), std::vector<std::string>{"multi.test"}) << r.out;
}

TEST_F(ResolverTest, FailuresAreErrorRepliesWithTheResolversText)
{
	startDnsmasq();
	// A port of this test's own that nothing serves.
	uint16_t silent = wardex::test::reservedPort();
	// The third case overrides the port. A port nobody serves gives the contact failure, while a
	// bound socket that is never read gives the time-out text in the next test.
	const std::pair<zt::message, const char*> cases[] = {
		{atServer(kCmdName, "missing.test"), "Domain name not found"},
		{atServer(kCmdAddress, "10.0.0.99"), "Domain name not found"},
		{atServer(kCmdName, "probe.test", silent), "Could not contact DNS servers"},
	};
	for (const auto& [request, text] : cases) {
		auto r = resolve(request);
		EXPECT_EQ(r.status, 1) << text << ": " << r.out;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT), text) << r.out;
		EXPECT_FALSE(r.reply.has(kAddresses)) << r.out;
	}
}

// A server that takes the question and never answers holds up nothing else.
TEST_F(ResolverTest, ALookupWaitingOnASilentServerBlocksNoOther)
{
	startDnsmasq();
	int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof a;
	// sin_port is still 0, so the kernel picks a free port and getsockname reads it back into a
	// for the request below.
	ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
	::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &length);

	auto peer = connectClient();
	ASSERT_NE(peer, nullptr);
	// Sent without waiting, so this look-up is still in flight when the next one is asked through
	// ztc.
	zt::message waiting = atServer(kCmdName, "probe.test", ntohs(a.sin_port));
	waiting.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kResolver});
	waiting.insert(zt::SYS_WANTS_REPLY, true);
	waiting.insert(zt::SYS_REQID, 1u);
	ASSERT_TRUE(peer->send(waiting));

	auto r = resolve(atServer(kCmdName, "probe.test"));
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	// The broker's notices of other clients leaving come on the same connection.
	auto late = peer->receive(std::chrono::seconds(30));
	while (late && !late->get<bool>(zt::SYS_IS_REPLY))
		late = peer->receive(std::chrono::seconds(30));
	::close(silent);
	ASSERT_TRUE(late) << peer->error();
	// The id ties the late reply to the request sent above, and its text shows that the look-up
	// ran to its own time-out.
	EXPECT_EQ(late->get<uint32_t>(zt::SYS_REQID), 1u);
	EXPECT_EQ(zt::getErrorText(*late), "Timeout while contacting DNS servers") << zt::toJson(*late);
}

TEST_F(ResolverTest, WithoutANamedServerTheHostsFileAnswers)
{
	// With no server in the request no dnsmasq is needed; the test relies on the machine's hosts
	// file naming localhost.
	zt::message byAddress;
	byAddress.insert(kResolverAddress, ip4OrZero("127.0.0.1"));
	byAddress.insert(zt::SYS_COMMAND, kCmdAddress);
	auto r = resolve(byAddress);
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	auto names = r.reply.get<std::vector<std::string>>(kNames);
	EXPECT_NE(std::find(names.begin(), names.end(), "localhost"), names.end()) << r.out;

	zt::message byName;
	byName.insert(kName, std::string("localhost"));
	byName.insert(zt::SYS_COMMAND, kCmdName);
	r = resolve(byName);
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(texts(r.reply.get<std::vector<zt::Be32>>(kAddresses)), std::vector<std::string>{"127.0.0.1"}) << r.out;
}

TEST_F(ResolverTest, BadRequestsAndServersOutsideTheAllowListAreRefused)
{
	zt::message noName;
	noName.insert(zt::SYS_COMMAND, kCmdName);
	zt::message noAddress;
	// The key is present but holds a string where an address belongs, and this must be refused
	// just as a missing address is.
	noAddress.insert(kResolverAddress, std::string("127.0.0.1"));
	noAddress.insert(zt::SYS_COMMAND, kCmdAddress);
	zt::message badPort = atServer(kCmdName, "probe.test");
	// Replaces the port atServer wrote. The field is 32 bits wide, so 70000 arrives uncut and can
	// be refused as above 65535.
	badPort.insert(kResolverPort, 70000u);
	zt::message farServer = atServer(kCmdName, "probe.test");
	farServer.insert(kResolverServer, ip4OrZero("192.0.2.53"));
	const std::pair<zt::message, const char*> cases[] = {
		{noName, "no name"},
		{noAddress, "no address"},
		{badPort, "bad port 70000"},
		{farServer, "target 192.0.2.53 is not in the allowed networks"},
	};
	for (const auto& [request, text] : cases) {
		auto r = resolve(request);
		EXPECT_EQ(r.status, 1) << text << ": " << r.out;
		EXPECT_NE(r.reply.get<std::string>(zt::SYS_ERROR_TEXT).find(text), std::string::npos) << r.out;
	}
}

}  // namespace
