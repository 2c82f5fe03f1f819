// The SNMP client service end to end: courierd, talmord and an snmpd that the
// test starts on a loopback high port with a configuration of its own. Every
// answer is checked against what net-snmp's own snmpget and snmpwalk read
// from the same agent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "tests/bus/ztc_run.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/support/peer_start.h"
#include "tests/support/shell_command.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::runZtc;
using wardex::test::ZtcResult;
using Oid = std::vector<uint32_t>;

const char* const kSnmpd = "/usr/sbin/snmpd";
const char* const kCommunity = "wardexro";
const Oid kSystem{1, 3, 6, 1, 2, 1, 1};
const Oid kSysName{1, 3, 6, 1, 2, 1, 1, 5, 0};
const Oid kSysObjectId{1, 3, 6, 1, 2, 1, 1, 2, 0};
const Oid kSysLocation{1, 3, 6, 1, 2, 1, 1, 6, 0};
const Oid kInterfaces{1, 3, 6, 1, 2, 1, 2};  // the first subtree after the agent's view

// A version 3 user of the test's agent, as its createUser line and as the
// profile keys name it.
struct V3User {
	const char* name;
	const char* auth;  // createUser's and snmpget's name of the method
	uint32_t authKey;  // the profile's value of it
	const char* authPassword;
	const char* priv;
	uint32_t privKey;
	const char* privPassword;
};
const V3User kShaAes{"shaaes", "SHA", 1, "sha-secret-1", "AES", 1, "aes-secret-1"};
const V3User kMd5Des{"md5des", "MD5", 0, "md5-secret-2", "DES", 0, "des-secret-2"};

// How a request reaches the agent: the profile keys and the matching snmpget options.
struct Profile {
	const char* name;
	uint32_t version;  // 0 v1, 1 v2c, 3 v3
	std::string community = kCommunity;
	const V3User* user = nullptr;
	uint32_t tries = 3;
	uint32_t tryTimeoutMs = 3000;
};
const Profile kV1{"v1", 0};
const Profile kV2c{"v2c", 1};
const Profile kV3ShaAes{"v3 SHA AES", 3, kShaAes.name, &kShaAes};
const Profile kV3Md5Des{"v3 MD5 DES", 3, kMd5Des.name, &kMd5Des};

std::string oidText(const Oid& oid)
{
	std::string text;
	for (uint32_t component : oid)
		text += "." + std::to_string(component);
	return text;
}

bool startsWith(const Oid& oid, const Oid& prefix)
{
	return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// A varbind of the service written as `snmpget -On -Ot` writes it.
std::string toolText(const zt::message& varbind)
{
	std::string value;
	switch (varbind.get<uint32_t>(2)) {
	case 2:
		value = "INTEGER: " + std::to_string(int32_t(varbind.get<uint32_t>(3)));
		break;
	case 4:
		value = "STRING: \"" + varbind.get<std::string>(5) + "\"";
		break;
	case 6:
		value = "OID: " + oidText(varbind.get<Oid>(6));
		break;
	case 64: {
		char text[INET_ADDRSTRLEN] = "";
		uint32_t address = varbind.get<zt::Be32>(4).value;
		::inet_ntop(AF_INET, &address, text, sizeof text);
		value = std::string("IpAddress: ") + text;
		break;
	}
	case 65:
		value = "Counter32: " + std::to_string(varbind.get<uint32_t>(3));
		break;
	case 66:
		value = "Gauge32: " + std::to_string(varbind.get<uint32_t>(3));
		break;
	case 67:
		value = std::to_string(varbind.get<uint32_t>(3));
		break;
	case 70:
		value = "Counter64: " + std::to_string(varbind.get<uint64_t>(7));
		break;
	default:
		value = "type " + std::to_string(varbind.get<uint32_t>(2));
	}
	return oidText(varbind.get<Oid>(1)) + " = " + value;
}

// The agent's uptime moves between two reads: only its presence is compared.
std::string withoutUptime(const std::string& line)
{
	const std::string uptime = ".1.3.6.1.2.1.1.3.0 = ";
	return line.compare(0, uptime.size(), uptime) == 0 ? uptime + "(uptime)" : line;
}

class SnmpClient : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_EQ(::access(kSnmpd, X_OK), 0) << "snmpd is missing (scripts/setup.sh installs it)";
		std::string dir = root()("/snmp");
		std::string persistent = dir + "/persist";
		std::string mibs = dir + "/mibs";
		for (const std::string& folder : {dir, persistent, mibs})
			::mkdir(folder.c_str(), 0777);
		// What snmpd and the command-line tools read and keep stays in the
		// test's root: no ~/.snmp, no /var/lib/snmp, no MIB files (numbers only).
		setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
		setenv("SNMPCONFPATH", persistent.c_str(), 1);
		setenv("MIBDIRS", mibs.c_str(), 1);
		setenv("MIBS", "", 1);
		port = wardex::test::reservedPort();
		ASSERT_NE(port, 0);
		std::string conf = "/snmp/snmpd.conf";
		ASSERT_TRUE(root().writeFile(conf, agentConfig()));
		std::vector<std::string> args = wardex::test::snmpdArguments(root()(conf),
			"udp:127.0.0.1:" + std::to_string(port));
		if (::geteuid() == 0) {
			// Bound, it goes on as nobody, who must still be able to save its state.
			::chmod(persistent.c_str(), 0777);
			args.insert(args.end(), {"-u", "65534", "-g", "65534"});
		}
		agent = wardex::test::startPeer("snmpd", kSnmpd, args, root().path(),
			wardex::test::logSays(wardex::test::kSnmpdReady));
		ASSERT_NE(agent, nullptr);
		// Unanswered requests are logged at debug level only.
		setenv("WARDEX_DEBUG", "1", 1);
		talmord = startProgram(TALMORD_BIN, {}, 34);
		ASSERT_NE(talmord, nullptr);
	}

	void TearDown() override
	{
		agent.reset();
		BusFixture::TearDown();
		for (const char* name : {"SNMP_PERSISTENT_DIR", "SNMPCONFPATH", "MIBDIRS", "MIBS", "WARDEX_DEBUG"})
			unsetenv(name);
	}

	// Read access to the system subtree only, for the community and both users.
	static std::string agentConfig()
	{
		std::string conf = "view systemonly included .1.3.6.1.2.1.1\n"
						   "rocommunity " +
			std::string(kCommunity) +
			" 127.0.0.1 -V systemonly\n"
			"sysName wardex-test\n"
			"sysLocation lab\n"
			"sysContact wardex\n";
		for (const V3User* u : {&kShaAes, &kMd5Des})
			conf += std::string("createUser ") + u->name + " " + u->auth + " \"" + u->authPassword + "\" " + u->priv +
				" \"" + u->privPassword + "\"\nrouser " + u->name + " priv -V systemonly\n";
		return conf;
	}

	zt::message request(const Profile& p, bool getNext, const std::vector<Oid>& oids) const
	{
		zt::message m;
		if (p.version != 0)
			m.insert(100, p.version);
		m.insert(101, zt::Be32{htonl(INADDR_LOOPBACK)});
		m.insert(102, uint32_t(port));
		if (getNext)
			m.insert(103, true);
		std::vector<zt::message> asked;
		for (const Oid& oid : oids) {
			zt::message varbind;
			varbind.insert_vector(1, oid);
			asked.push_back(varbind);
		}
		m.insert_vector(104, asked);
		m.insert(5, p.community);
		if (p.user) {
			m.insert(15, 2u);
			m.insert(20, p.user->authKey);
			m.insert(11, std::string(p.user->authPassword));
			m.insert(21, p.user->privKey);
			m.insert(12, std::string(p.user->privPassword));
		}
		if (p.tries != 3)
			m.insert(105, p.tries);
		if (p.tryTimeoutMs != 3000)
			m.insert(106, p.tryTimeoutMs);
		return m;
	}

	// The request as the server's probe sends it ([34], command 2) or as its
	// discovery does ([34, 2] without a command).
	static ZtcResult call(const zt::message& m, bool commandless = false)
	{
		if (commandless)
			return runZtc({"call", "34,2", "--cmd", "0", zt::toJson(m)});
		return runZtc({"call", "34", "--cmd", "2", zt::toJson(m)});
	}

	// The lines of a net-snmp tool (snmpget, snmpwalk, ...) run with the profile's options.
	std::vector<std::string> tool(const char* program, const Profile& p, const std::vector<Oid>& oids) const
	{
		std::string line = std::string(program) + " -On -Ot -r 1 -t 3";
		if (p.user)
			line += std::string(" -v3 -l authPriv -u ") + p.user->name + " -a " + p.user->auth + " -A '" +
				p.user->authPassword + "' -x " + p.user->priv + " -X '" + p.user->privPassword + "'";
		else
			line += std::string(p.version == 0 ? " -v1" : " -v2c") + " -c '" + p.community + "'";
		line += " 127.0.0.1:" + std::to_string(port);
		for (const Oid& oid : oids)
			line += " " + oidText(oid);
		std::vector<std::string> lines;
		std::istringstream out(wardex::test::shellCommand(line).output);
		for (std::string l; std::getline(out, l);)
			if (!l.empty() && l[0] == '.' && l.find("No more variables left") == std::string::npos)
				lines.push_back(withoutUptime(l));
		return lines;
	}

	// The subtree under base through the service, one get-next after the other.
	std::vector<std::string> walk(const Profile& p, const Oid& base) const
	{
		std::vector<std::string> lines;
		Oid at = base;
		for (int step = 0; step < 500; step++) {
			ZtcResult r = call(request(p, true, {at}));
			if (r.status == 1 && zt::getErrorText(r.reply) == "no such oid")
				break;
			EXPECT_EQ(r.status, 0) << r.out << r.err;
			auto varbinds = r.reply.get<std::vector<zt::message>>(104);
			if (r.status != 0 || varbinds.size() != 1)
				break;
			Oid next = varbinds[0].get<Oid>(1);
			if (!startsWith(next, base))
				break;
			lines.push_back(withoutUptime(toolText(varbinds[0])));
			at = next;
		}
		return lines;
	}

	uint16_t port = 0;
	std::unique_ptr<wardex::test::Process> agent;
	wardex::test::Process* talmord = nullptr;
};

TEST_F(SnmpClient, GetReadsWhatSnmpgetReadsWithEveryProfile)
{
	const std::vector<Oid> oids{kSysName, kSysObjectId, kSysLocation};
	for (const Profile* p : {&kV1, &kV2c, &kV3ShaAes, &kV3Md5Des}) {
		for (bool commandless : {false, true}) {
			SCOPED_TRACE(std::string(p->name) + (commandless ? " at [34, 2]" : " at [34]"));
			ZtcResult r = call(request(*p, false, oids), commandless);
			ASSERT_EQ(r.status, 0) << r.out << r.err;
			std::vector<std::string> lines;
			for (const zt::message& varbind : r.reply.get<std::vector<zt::message>>(104))
				lines.push_back(toolText(varbind));
			EXPECT_EQ(lines, tool("snmpget", *p, oids));
			ASSERT_FALSE(lines.empty());
			EXPECT_EQ(lines[0], ".1.3.6.1.2.1.1.5.0 = STRING: \"wardex-test\"");
		}
	}
}

TEST_F(SnmpClient, GetNextWalkReadsWhatSnmpwalkReads)
{
	for (const Profile* p : {&kV2c, &kV3ShaAes}) {
		SCOPED_TRACE(p->name);
		std::vector<std::string> lines = walk(*p, kSystem);
		EXPECT_GT(lines.size(), 5u);
		EXPECT_EQ(lines, tool("snmpwalk", *p, {kSystem}));
	}
}

TEST_F(SnmpClient, GetNextPastTheEndOfTheViewIsNoSuchOid)
{
	// Version 1 agents answer noSuchName, later ones endOfMibView: the caller
	// sees one and the same end.
	for (const Profile* p : {&kV1, &kV2c, &kV3ShaAes}) {
		SCOPED_TRACE(p->name);
		ZtcResult r = call(request(*p, true, {kInterfaces}));
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getErrorText(r.reply), "no such oid");
	}
}

TEST_F(SnmpClient, MissingInstanceIsANullVarbind)
{
	const Oid missing{1, 3, 6, 1, 2, 1, 1, 77, 0};
	ZtcResult r = call(request(kV2c, false, {kSysName, missing}));
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	auto varbinds = r.reply.get<std::vector<zt::message>>(104);
	ASSERT_EQ(varbinds.size(), 2u) << r.out;
	EXPECT_EQ(varbinds[1].get<Oid>(1), missing);
	EXPECT_EQ(varbinds[1].get<uint32_t>(2), 5u);
	EXPECT_EQ(varbinds[1].size(), 2u) << "no value beside OID and type";
	auto snmpget = tool("snmpget", kV2c, {missing});
	ASSERT_EQ(snmpget.size(), 1u);
	EXPECT_NE(snmpget[0].find("No Such Object"), std::string::npos) << snmpget[0];
}

TEST_F(SnmpClient, UnansweredRequestEndsInTheTimeOutError)
{
	struct Case {
		const char* what;
		Profile profile;
		uint32_t portKey;  // 0: the agent's port
		const char* text;
	};
	Profile wrongCommunity{"wrong community", 1, "not-the-community"};
	wrongCommunity.tries = 2;
	wrongCommunity.tryTimeoutMs = 200;
	Profile oneTry = wrongCommunity;
	oneTry.tries = 1;
	const Case cases[] = {
		{"wrong community", wrongCommunity, 0, "after 2 tries"},
		// The discovery sends the agent's address under the port key; it is
		// no port, so the standard one is asked.
		{"address in the port key", oneTry, 0x7f000001u, "127.0.0.1:161 after 1 try"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		zt::message m = request(c.profile, false, {kSysName});
		if (c.portKey)
			m.insert(102, c.portKey);
		ZtcResult r = call(m);
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getError(r.reply), zt::ERR_TIMEOUT) << r.out;
		EXPECT_NE(zt::getErrorText(r.reply).find(c.text), std::string::npos) << zt::getErrorText(r.reply);
	}
}

// One user's requests to a silent agent, each asking to wait ten minutes,
// hold at most its share of the service's slots: another user's request
// still runs, an oversized request is refused by its size, and the slots and
// memory come back once the requester leaves.
TEST_F(SnmpClient, OneUsersRequestsToASilentAgentHoldOnlyItsShare)
{
	constexpr uint32_t kShare = 256, kSent = 300;
	ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n"));
	wardex::test::UdpResponder silent([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
	Profile slow{"slow", 1};
	slow.tries = 10;
	slow.tryTimeoutMs = 60000;
	zt::message ask = request(slow, false, {kSysName});
	ask.insert(102, uint32_t(silent.port()));
	ask.insert_vector(zt::SYS_TO, std::vector<uint32_t>{34});
	ask.insert(zt::SYS_COMMAND, 2u);
	ask.insert(zt::SYS_WANTS_REPLY, true);
	ASSERT_EQ(call(request(kV2c, false, {kSysName})).status, 0);
	long startKb = talmord->residentKb();

	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	zt::message large = ask;
	large.insert(300, std::string(100 * 1024, 'x'));
	auto tooLarge = client->call({34}, 2, large, std::chrono::seconds(10));
	ASSERT_TRUE(tooLarge) << client->error();
	EXPECT_EQ(zt::getError(*tooLarge), zt::ERR_BAD_ARGUMENT);
	EXPECT_NE(zt::getErrorText(*tooLarge).find("bytes is above the 65536-byte limit"), std::string::npos)
		<< zt::getErrorText(*tooLarge);

	auto nobody = courierd::testing::connectAsNobody(socketPath(), 2);
	ASSERT_EQ(nobody.size(), 2u);
	for (auto& peer : nobody)
		ASSERT_TRUE(peer->hello());
	for (uint32_t i = 1; i <= kSent; i++) {
		ask.insert(zt::SYS_REQID, i);
		ASSERT_TRUE(nobody[0]->send(ask)) << nobody[0]->error();
	}
	std::vector<std::string> refusals;
	while (refusals.size() < kSent - kShare) {
		auto reply = nobody[0]->receive(std::chrono::seconds(30));
		ASSERT_TRUE(reply) << "after " << refusals.size() << " refusals: " << nobody[0]->error();
		refusals.push_back(zt::getErrorText(*reply));
	}
	EXPECT_EQ(refusals.front(), "too many SNMP requests at once (at most 256 a requester)");
	EXPECT_EQ(refusals.back(), refusals.front());
	auto second = nobody[1]->call({34}, 2, request(slow, false, {kSysName}));
	ASSERT_TRUE(second) << nobody[1]->error();
	EXPECT_EQ(zt::getErrorText(*second), "too many SNMP requests at once (at most 256 a user)");
	ZtcResult others = call(request(kV2c, false, {kSysName}));
	EXPECT_EQ(others.status, 0) << others.out;
	long heldKb = talmord->residentKb();
	EXPECT_LE(heldKb, startKb + 8 * 1024 + 6 * 1024) << "from " << startKb << " KiB";

	// The flooding requester leaves: its requests end, and its user's next
	// one runs (to its time-out, as the agent stays silent).
	nobody[0].reset();
	zt::message quick = request(kV2c, false, {kSysName});
	quick.insert(102, uint32_t(silent.port()));
	quick.insert(105, 1u);
	quick.insert(106, 1u);
	std::string last;
	EXPECT_TRUE(wardex::test::eventually(
		[&] {
			auto reply = nobody[1]->call({34}, 2, quick);
			last = reply ? zt::getErrorText(*reply) : nobody[1]->error();
			return reply && zt::getError(*reply) == zt::ERR_TIMEOUT;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< last;
	long nowKb = heldKb;
	EXPECT_TRUE(wardex::test::eventually(
		[&] {
			nowKb = talmord->residentKb();
			return nowKb <= startKb + 4 * 1024;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< "from " << startKb << " KiB to " << heldKb << " KiB, then " << nowKb << " KiB";
}

TEST_F(SnmpClient, WrongPasswordFailsAlsoAfterTheRightOneWasUsed)
{
	Profile wrong = kV3ShaAes;
	V3User wrongUser = kShaAes;
	wrongUser.authPassword = "not-the-password";
	wrong.user = &wrongUser;
	wrong.tries = 1;
	wrong.tryTimeoutMs = 300;
	EXPECT_EQ(call(request(kV3ShaAes, false, {kSysName})).status, 0);
	ZtcResult refused = call(request(wrong, false, {kSysName}));
	EXPECT_EQ(refused.status, 1) << refused.out;
	EXPECT_EQ(call(request(kV3ShaAes, false, {kSysName})).status, 0) << "the right password works again";
}

TEST_F(SnmpClient, TargetOutsideTheAllowListIsRefused)
{
	zt::message m = request(kV2c, false, {kSysName});
	m.insert(101, zt::Be32{htonl(0xc0000201)});  // 192.0.2.1, a documentation address
	ZtcResult r = call(m);
	EXPECT_EQ(r.status, 1) << r.out;
	std::string text = zt::getErrorText(r.reply);
	EXPECT_NE(text.find("192.0.2.1"), std::string::npos) << text;
	EXPECT_NE(text.find("not in the allowed networks"), std::string::npos) << text;
}

TEST_F(SnmpClient, MalformedRequestGetsAClearError)
{
	struct Case {
		const char* what;
		std::function<void(zt::message&)> change;
		const char* text;
	};
	const Case cases[] = {
		{"no address", [](zt::message& m) { m.remove(101); }, "no agent address"},
		{"address as text", [](zt::message& m) { m.insert(101, "127.0.0.1"); }, "no agent address"},
		{"no OIDs", [](zt::message& m) { m.remove(104); }, "no OIDs asked"},
		{"empty OID list", [](zt::message& m) { m.insert_vector(104, std::vector<zt::message>{}); }, "not 0"},
		{"one-component OID",
			[](zt::message& m) {
				zt::message varbind;
				varbind.insert_vector(1, Oid{1});
				m.insert_vector(104, std::vector<zt::message>{varbind});
			},
			"OID 1 has 1 components"},
		{"version 2", [](zt::message& m) { m.insert(100, 2u); }, "unknown SNMP version 2"},
		{"security level 7",
			[](zt::message& m) {
				m.insert(100, 3u);
				m.insert(15, 7u);
			},
			"unknown security level 7"},
		{"short password",
			[](zt::message& m) {
				m.insert(100, 3u);
				m.insert(15, 1u);
				m.insert(11, "short");
			},
			"at least 8 characters"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		zt::message m = request(kV2c, false, {kSysName});
		c.change(m);
		ZtcResult r = call(m);
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getError(r.reply), zt::ERR_BAD_ARGUMENT) << r.out;
		EXPECT_NE(zt::getErrorText(r.reply).find(c.text), std::string::npos) << zt::getErrorText(r.reply);
	}
	EXPECT_EQ(call(request(kV2c, false, {kSysName})).status, 0) << "the service goes on";
}

TEST_F(SnmpClient, LoggedFailuresDoNotShowSecrets)
{
	Profile wrongCommunity{"wrong community", 1, "community-secret-77"};
	wrongCommunity.tries = 1;
	wrongCommunity.tryTimeoutMs = 200;
	Profile wrongUser = kV3ShaAes;
	V3User user = kShaAes;
	user.authPassword = "auth-secret-78";
	user.privPassword = "priv-secret-79";
	wrongUser.user = &user;
	wrongUser.tries = 1;
	wrongUser.tryTimeoutMs = 200;
	EXPECT_EQ(call(request(wrongCommunity, false, {kSysName})).status, 1);
	EXPECT_EQ(call(request(wrongUser, false, {kSysName})).status, 1);
	// One short line with the agent and the OID, the request itself for
	// debugging; a loaded machine may hand the lines to the file a little later.
	std::string log;
	bool logged = wardex::test::eventually([&] {
		log = talmord->log();
		return log.find("talmord: snmp 127.0.0.1 1.3.6.1.2.1.1.5.0: no answer from ") != std::string::npos &&
			log.find("talmord: snmp request {") != std::string::npos;
	});
	EXPECT_TRUE(logged) << log;
	for (const char* secret : {"community-secret-77", "auth-secret-78", "priv-secret-79"})
		EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

}  // namespace
