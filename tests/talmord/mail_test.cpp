// The mail service [40] end to end: talmord on a broker of the test's own,
// asked through ztc, delivering to a real SMTP server (aiosmtpd) the test
// starts on a loopback port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/kitbag/allow_list.h"
#include "tests/bus/ztc_run.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/support/addresses.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using namespace wardex::test;
using zt::message;

// Sends mail requests over the bus to a running talmord and looks for the outcome in the reply, in
// the files the SMTP sink writes and in the logs of both processes. MailTest starts talmord in
// SetUp and leaves the sink to each test; its derived fixtures change the limits or networks by
// overriding talmordArgs(). MailByNameTest stands apart and runs talmord, a DNS server and the
// sink together in namespaces. Delivered mails are numbered from 1, so a test must know how many
// went before.
constexpr uint32_t kServer = 1, kTo = 2, kFrom = 3, kSubject = 4, kBody = 5, kPort = 7, kUser = 8, kPassword = 9,
				   kCc = 11, kServerName = 14;

// A file that does not exist reads as "", which lets callers poll until a mail has arrived. Binary
// mode leaves the line ends as the sink wrote them.
std::string fileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Drops one CR at a line's end, so CR LF and LF texts compare alike. A final newline adds no empty
// line: "a\nb\n" gives two.
std::vector<std::string> linesOf(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		lines.push_back(line);
	}
	return lines;
}

// The header lines of a message (up to the first empty line).
std::vector<std::string> headersOf(const std::string& mail)
{
	std::vector<std::string> headers;
	for (const std::string& line : linesOf(mail)) {
		if (line.empty())
			break;
		headers.push_back(line);
	}
	return headers;
}

class MailTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		// The virtual talmordArgs() is called from SetUp and not from a constructor, where a
		// derived fixture's override would not yet apply.
		talmord = startProgram(TALMORD_BIN, talmordArgs(), 20);
		ASSERT_NE(talmord, nullptr);
	}
	virtual std::vector<std::string> talmordArgs() const { return {}; }

	// Starts the sink on a free port; its mails land in mailDir().
	void startSink()
	{
		// The number is kept in sinkPort because the requests must name the port the sink was told
		// to use.
		sinkPort = reservedPort();
		sink = std::make_unique<Process>("/usr/bin/python3",
			std::vector<std::string>{SMTP_SINK, std::to_string(sinkPort), mailDir()});
		// Also stops when the sink has exited, so one that dies at once is reported by the next
		// check instead of after the full limit.
		ASSERT_TRUE(eventually([&] { return sink->log().find("ready") != std::string::npos || !sink->running(); }));
		ASSERT_TRUE(sink->running()) << sink->takeReport();
	}

	std::string mailDir() { return root()("/sink"); }
	// Each mail leaves two files, its text in .eml and its envelope in .env, with the sender first
	// and then the recipients.
	std::string mailFile(int n, const char* ending) { return mailDir() + "/mail-" + std::to_string(n) + ending; }

	// A complete request that tests alter key by key. The sender has a display name, so that the
	// envelope can show it stripped to the bare address.
	message mail(uint16_t port)
	{
		message m;
		m.insert(kServer, ip4("127.0.0.1"));
		m.insert(kPort, uint32_t(port));
		m.insert(kTo, "ops@example.test");
		m.insert(kFrom, "Monitor <wardex@example.test>");
		m.insert(kSubject, "Service down");
		m.insert(kBody, "The service went down.");
		return m;
	}

	// Waits for the reply: status 0 means the mail was sent, 1 that an error reply came, whose
	// code and text are in reply.
	ZtcResult send(const message& m) { return runZtc({"call", "40", "--cmd", "123", zt::toJson(m)}); }

	Process* talmord = nullptr;
	std::unique_ptr<Process> sink;
	uint16_t sinkPort = 0;
};

TEST_F(MailTest, ArrivesWithCleanHeadersAndItsWholeBody)
{
	startSink();
	message m = mail(sinkPort);
	// The subject tries a CR LF and the sender below a lone LF; neither may start a header line.
	m.insert(kSubject, "Router down\r\nBcc: victim@example.test");
	m.insert(kFrom, "Monitor <wardex@example.test>\nX-Forged: yes");
	m.insert_vector(kCc, std::vector<std::string>{"Second <second@example.test>", "third@example.test"});
	// A lone dot would end the mail early were it not escaped on the way.
	m.insert(kBody, "first line\n.\nlast line");
	m.insert(kPassword, "hunter2-secret");
	auto r = send(m);
	ASSERT_EQ(r.status, 0) << r.out << r.err << talmord->log();
	ASSERT_TRUE(eventually([&] { return !fileText(mailFile(1, ".eml")).empty(); })) << sink->takeReport();

	std::string text = fileText(mailFile(1, ".eml"));
	std::vector<std::string> headers = headersOf(text);
	std::vector<std::string> subjects, forged;
	for (const std::string& h : headers) {
		// rfind with position 0 matches only at the start, so the Bcc text inside the subject is
		// not taken for a header.
		if (h.rfind("Subject:", 0) == 0)
			subjects.push_back(h);
		if (h.rfind("Bcc:", 0) == 0 || h.rfind("X-Forged:", 0) == 0)
			forged.push_back(h);
	}
	EXPECT_EQ(subjects, std::vector<std::string>{"Subject: Router downBcc: victim@example.test"}) << text;
	EXPECT_TRUE(forged.empty()) << text;
	EXPECT_NE(std::find(headers.begin(), headers.end(), "Cc: Second <second@example.test>, third@example.test"),
		headers.end())
		<< text;
	std::vector<std::string> lines = linesOf(text);
	std::vector<std::string> body(lines.begin() + long(headers.size()) + 1, lines.end());
	EXPECT_EQ(body, (std::vector<std::string>{"first line", ".", "last line"})) << text;

	// Sender, then To, then Cc, all as bare addresses; the name from the forged Bcc must not be
	// among them.
	EXPECT_EQ(linesOf(fileText(mailFile(1, ".env"))),
		(std::vector<std::string>{"wardex@example.test", "ops@example.test", "second@example.test",
			"third@example.test"}));
	EXPECT_EQ(talmord->log().find("hunter2-secret"), std::string::npos) << "the password reached the log";
	// The masked value shows that the request was logged at all; without this, an empty log would
	// pass the check above.
	EXPECT_NE(talmord->log().find("***"), std::string::npos) << talmord->log();
}

TEST_F(MailTest, ServerGivenByNameIsResolvedAndReached)
{
	startSink();
	message m = mail(sinkPort);
	// With the address gone, the name is the only way to the server.
	m.remove(kServer);
	m.insert(kServerName, "localhost");
	auto r = send(m);
	ASSERT_EQ(r.status, 0) << r.out << talmord->log();
	EXPECT_TRUE(eventually([&] { return !fileText(mailFile(1, ".eml")).empty(); }));
}

TEST_F(MailTest, LogsInWhenAUserIsGiven)
{
	startSink();
	message m = mail(sinkPort);
	m.insert(kUser, "monitor");
	m.insert(kPassword, "letmein");
	auto r = send(m);
	ASSERT_EQ(r.status, 0) << r.out << talmord->log();
	EXPECT_TRUE(eventually([&] { return !fileText(mailFile(1, ".eml")).empty(); }));
	// The sink's own log proves the login, since the mail could also have arrived without one.
	EXPECT_NE(sink->log().find("login: monitor"), std::string::npos) << sink->log();
	EXPECT_EQ(talmord->log().find("letmein"), std::string::npos) << "the password reached the log";
}

TEST_F(MailTest, FailuresReachAnAwaitingSenderAsErrorReplies)
{
	startSink();
	struct Case {
		const char* what;
		message request;
		uint32_t code;
		std::string text;  // a part of the error text
	};
	// A second reserved port on which no server was started, so the connection is refused.
	message stopped = mail(reservedPort());
	message refusedRecipient = mail(sinkPort);
	refusedRecipient.insert(kTo, "refused@example.test");
	message outside = mail(sinkPort);
	outside.insert(kServer, ip4("192.0.2.1"));
	message noRecipient = mail(sinkPort);
	noRecipient.remove(kTo);
	message wrongPassword = mail(sinkPort);
	wrongPassword.insert(kUser, "monitor");
	wrongPassword.insert(kPassword, "guess");
	message noStartTls = mail(sinkPort);
	noStartTls.insert(13, 1u);  // STARTTLS, which the sink does not offer
	message hostileName = mail(sinkPort);
	hostileName.remove(kServer);
	hostileName.insert(kServerName, "example.test/@127.0.0.1");
	// Requests that cannot be read give ERR_BAD_ARGUMENT, those that fail on the way ERR_FAILED.
	// "onnect" leaves out the first letter to match either case, and 535 is SMTP's reply to a
	// failed login.
	const Case cases[] = {
		{"no server listening", stopped, zt::ERR_FAILED, "onnect"},
		{"the server refuses the recipient", refusedRecipient, zt::ERR_FAILED, "refused is not a mailbox here"},
		{"a server outside the allowed networks", outside, zt::ERR_FAILED, zt::AllowList().refusal("192.0.2.1")},
		{"a wrong password", wrongPassword, zt::ERR_FAILED, "535"},
		{"STARTTLS required but not offered", noStartTls, zt::ERR_FAILED, "STARTTLS"},
		{"no recipient", noRecipient, zt::ERR_BAD_ARGUMENT, "no recipient"},
		{"a server name that is no host name", hostileName, zt::ERR_BAD_ARGUMENT, "not a host name"},
	};
	for (const Case& c : cases) {
		auto r = send(c.request);
		EXPECT_EQ(r.status, 1) << c.what << ": " << r.out;
		EXPECT_EQ(zt::getError(r.reply), c.code) << c.what << ": " << r.out;
		EXPECT_NE(zt::getErrorText(r.reply).find(c.text), std::string::npos) << c.what << ": " << r.out;
	}
	// Checked once after all cases: a mail that got through in any of them would have become
	// number 1.
	EXPECT_TRUE(fileText(mailFile(1, ".eml")).empty()) << "no mail got through";
	EXPECT_TRUE(talmord->running());
}

TEST_F(MailTest, ASenderThatDoesNotWaitGetsNoAnswer)
{
	startSink();
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	message m = mail(sinkPort);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{40});
	m.insert(zt::SYS_COMMAND, 123u);
	// A request id alone asks for no answer; SYS_WANTS_REPLY, which flood() sets, is left out
	// here.
	m.insert(zt::SYS_REQID, 7u);
	ASSERT_TRUE(client->send(m));
	ASSERT_TRUE(eventually([&] { return !fileText(mailFile(1, ".eml")).empty(); }));
	// The delivered file alone is not enough to go on: the wait below must begin after talmord is
	// done with the mail.
	ASSERT_TRUE(eventually([&] { return talmord->log().find(": sent") != std::string::npos; }));
	// The outcome is logged after any answer would have been sent.
	EXPECT_EQ(client->receive(std::chrono::milliseconds(200)), std::nullopt);
}

// What talmord holds for mails on their way, bounded small: a body of at
// most 512 KiB, and 8 MiB and 20 mails for one user.
class MailBudgetTest : public MailTest {
protected:
	// These numbers mirror the arguments below and must change with them: 512 KiB is
	// --max-mail-kib, and a user's 8 MiB and 20 mails are half of --max-mail-mib and --max-mails.
	static constexpr size_t kMaxBody = 512 * 1024;
	static constexpr size_t kBodyBytes = 400 * 1024;
	static constexpr uint64_t kShareBytes = 8u << 20;
	std::vector<std::string> talmordArgs() const override
	{
		return {"--max-mail-kib", "512", "--max-mails", "40", "--max-mail-mib", "16"};
	}

	// perPeer mails of bodyBytes to the silent server from each of peers
	// (the broker lets a connection have 1 MiB of requests unanswered); the
	// refusals that come before any transfer ends, once expected came.
	std::vector<std::string> flood(std::vector<std::unique_ptr<BusPeer>>& peers, uint32_t perPeer, size_t bodyBytes,
		size_t expected)
	{
		// The silent server never finishes a transfer, so accepted mails stay on their way and
		// keep their part of the budget.
		message m = mail(silent.port());
		m.insert(kBody, std::string(bodyBytes, 'x'));
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{40});
		m.insert(zt::SYS_COMMAND, 123u);
		m.insert(zt::SYS_WANTS_REPLY, true);
		for (auto& peer : peers)
			for (uint32_t i = 1; i <= perPeer; i++) {
				// The one message is reused with a new id each time. Ids start at 1 again for
				// every peer, so they are unique within a connection only.
				m.insert(zt::SYS_REQID, i);
				if (!peer->send(m))
					return {"send failed: " + peer->error()};
			}
		std::vector<std::string> refusals;
		// The result is not looked at: when the limit passes, the shorter list goes back and the
		// caller's size check fails. Each round empties every peer until it has been quiet for 50
		// ms.
		eventually(
			[&] {
				for (auto& peer : peers)
					while (auto reply = peer->receive(std::chrono::milliseconds(50))) {
						// A transfer that ended (the silent server's time-out) is no refusal.
						EXPECT_EQ(zt::getErrorText(*reply).rfind("too many", 0), 0u) << zt::toJson(*reply);
						refusals.push_back(zt::getErrorText(*reply));
					}
				return refusals.size() >= expected;
			},
			std::chrono::seconds(30));
		return refusals;
	}

	// Connects count peers as another user. One failed hello gives an empty list, so callers check
	// the size before going on.
	std::vector<std::unique_ptr<BusPeer>> nobodies(int count)
	{
		auto peers = courierd::testing::connectAsNobody(socketPath(), count);
		for (auto& peer : peers)
			if (!peer->hello())
				return {};
		return peers;
	}

	SilentListener silent;
};

TEST_F(MailBudgetTest, AUsersMailsAreBoundedInSizeCountAndBytesAndGoWhenItLeaves)
{
	startSink();
	ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n"));
	// Another user's mail goes through, before, during and after.
	auto othersMailArrives = [&](int n) {
		// n is the number of the mail in the sink, so the calls must count 1, 2, 3 in order.
		auto r = send(mail(sinkPort));
		EXPECT_EQ(r.status, 0) << r.out;
		EXPECT_TRUE(eventually([&] { return !fileText(mailFile(n, ".eml")).empty(); })) << sink->takeReport();
	};
	othersMailArrives(1);
	// Measured after a first delivery, so that what talmord allocated for it is part of the
	// baseline and not taken for growth.
	long startKb = talmord->residentKb();

	message large = mail(silent.port());
	// One byte over the limit: 524288 + 1 = 524289, the size the error text names.
	large.insert(kBody, std::string(kMaxBody + 1, 'x'));
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	auto tooLarge = client->call({40}, 123, large, std::chrono::seconds(10));
	ASSERT_TRUE(tooLarge) << client->error();
	EXPECT_EQ(zt::getError(*tooLarge), zt::ERR_BAD_ARGUMENT);
	EXPECT_EQ(zt::getErrorText(*tooLarge), "mail body of 524289 bytes is above the 524288-byte limit");

	// In count: 20 small mails of one requester wait, the rest is refused.
	auto first = nobodies(1);
	ASSERT_EQ(first.size(), 1u);
	// 25 sent less 20 kept leaves 5 refusals.
	auto refusals = flood(first, 25, 100, 5);
	ASSERT_EQ(refusals.size(), 5u) << talmord->log();
	EXPECT_EQ(refusals.front(), "too many mails on their way (at most 20 a requester)");
	// Dropping the connection ends its 20 mails; they would otherwise still count against the same
	// user in the next step.
	first.clear();

	// In bytes, on requesters of the same user (the first's mails end as it
	// leaves). Each mail holds its body and libcurl's buffers: 16 fit in 8 MiB.
	auto others = nobodies(12);
	// Two mails of 400 KiB make 800 KiB a connection, within the broker's 1 MiB where a third
	// would not fit, and far from the count limit of 20. So it takes 12 peers: 24 mails, of which
	// 16 fit and 8 are refused. For 16 to fit and not 17, each must be charged between about 482
	// and 512 KiB.
	ASSERT_EQ(others.size(), 12u);
	refusals = flood(others, 2, kBodyBytes, 8);
	ASSERT_EQ(refusals.size(), 8u) << talmord->log();
	EXPECT_EQ(refusals.front(),
		"too many mails on their way (at most " + std::to_string(kShareBytes) + " bytes a user)");
	long heldKb = talmord->residentKb();
	// The share is 8192 KiB and the slack 6144 KiB, so talmord may have grown by 14336 KiB at
	// most.
	EXPECT_LE(heldKb, startKb + long(kShareBytes >> 10) + 6 * 1024) << "from " << startKb << " KiB";
	// While one user's share is used up, another's mail must still find room.
	othersMailArrives(2);

	// No line of the log holds a whole mail.
	size_t longest = 0;
	for (const std::string& line : linesOf(talmord->log()))
		longest = std::max(longest, line.size());
	EXPECT_LT(longest, 4096u);

	others.clear();
	long nowKb = heldKb;
	// Memory must fall back to within 4 MiB of the baseline once the peers are gone. nowKb is set
	// inside the condition, so a failure prints the last reading.
	EXPECT_TRUE(eventually(
		[&] {
			nowKb = talmord->residentKb();
			return nowKb <= startKb + 4 * 1024;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< "from " << startKb << " KiB to " << heldKb << " KiB, then " << nowKb << " KiB";
	othersMailArrives(3);
}

// talmord allowed only 127.0.0.2, and the sink listening on 127.0.0.1.
class MailToAnotherNetworkTest : public MailTest {
protected:
	// The list holds a loopback address other than the sink's: a connection would succeed if
	// tried, so only the list can prevent it.
	std::vector<std::string> talmordArgs() const override { return {"--allow", "127.0.0.2/32"}; }
};

TEST_F(MailToAnotherNetworkTest, AServerOutsideTheAllowedNetworksIsNeverContacted)
{
	startSink();
	message byName = mail(sinkPort);
	byName.remove(kServer);
	byName.insert(kServerName, "localhost");  // resolves to loopback addresses outside the list
	// The address is refused directly, the name only after it was resolved; both must end with the
	// same text.
	for (const message& m : {mail(sinkPort), byName}) {
		auto r = send(m);
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_NE(zt::getErrorText(r.reply).find("is not in the allowed networks (127.0.0.2/32)"), std::string::npos)
			<< r.out;
	}
	std::string log = sink->log();
	// Searches from "ready" on, so that a connection logged while the sink was starting does not
	// count.
	EXPECT_EQ(log.find("Peer:", log.find("ready")), std::string::npos) << "the sink saw a connection: " << log;
}

// talmord in user, mount, network and pid namespaces of the test's own: the
// system's resolver configuration there names one DNS server, a dnsmasq at
// 10.99.0.53 that answers mail.example.test with 127.0.0.1 and logs every
// query it gets; the SMTP sink listens on that namespace's loopback.
class MailByNameTest : public wardex::test::BusFixture {
protected:
	static constexpr const char* kDnsmasq = "/usr/sbin/dnsmasq";
	// A fixed number will do, as the network namespace is the test's own and nothing else listens
	// there.
	static constexpr uint16_t kSinkPort = 2525;

	void SetUp() override
	{
		// Both skips come before the base SetUp, so nothing is started on a machine that cannot
		// run the test.
		if (::access(kDnsmasq, X_OK) != 0)
			GTEST_SKIP() << kDnsmasq << " is not installed (Debian package dnsmasq-base)";
		// A trial of what the real script needs: the same namespaces, a bind mount over
		// resolv.conf and loopback brought up.
		if (std::system("unshare -Urnm --pid --fork --kill-child /bin/sh -c "
						"'mount --bind /dev/null /etc/resolv.conf && ip link set lo up' >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "cannot make user, mount, network and pid namespaces (unshare -Urnm --pid)";
		BusFixture::SetUp();
	}

	void startTalmord(const std::string& allow)
	{
		std::string resolvConf = root()("/resolv.conf");
		// Mounted over /etc/resolv.conf inside the mount namespace only; the machine's own file
		// stays as it is.
		std::ofstream(resolvConf) << "nameserver 10.99.0.53\n";
		std::string sink = root()("/sink");
		// All up to the first & is one background chain, so "started" in the DNS log also proves
		// that the mount and the address worked, and a failure in any step ends $DNS and is
		// reported. The loop holds talmord back until both servers are up, so that a failed lookup
		// cannot be blamed on a slow start.
		std::string script = "mount --bind " + resolvConf +
			" /etc/resolv.conf && ip link set lo up && ip addr add 10.99.0.53/32 dev lo && " + kDnsmasq +
			" --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --pid-file= --user=root --group= "
			"--bind-interfaces --listen-address=10.99.0.53 --port=53 --address=/mail.example.test/127.0.0.1 "
			"--log-queries --log-facility=" +
			dnsLog() + " & DNS=$!; mkdir -p " + sink + " && /usr/bin/python3 " + SMTP_SINK + " " +
			std::to_string(kSinkPort) + " " + sink + " > " + sink + ".log 2>&1 & SINK=$!; until grep -q ready " + sink +
			".log 2>/dev/null && grep -q started " + dnsLog() + " 2>/dev/null; do " +
			// A peer that exits says why, and talmord never starts.
			"kill -0 $DNS 2>/dev/null || { echo dnsmasq did not start:; cat " + dnsLog() + "; exit 1; }; " +
			"kill -0 $SINK 2>/dev/null || { echo the SMTP sink did not start:; cat " + sink + ".log; exit 1; }; " +
			"sleep 0.1; done; exec " + TALMORD_BIN + " --allow " + allow;
		// With --pid and --fork the shell is the first process of its pid namespace, and exec puts
		// talmord in its place. When that process ends, the kernel kills the rest of the
		// namespace, so dnsmasq and the sink cannot outlive the test.
		talmord = startProgram("/usr/bin/unshare",
			{"-Urnm", "--pid", "--fork", "--kill-child", "/bin/sh", "-c", script}, 40);
		ASSERT_NE(talmord, nullptr);
	}

	std::string dnsLog() { return root()("/dns.log"); }
	// With --log-queries dnsmasq writes a "query[type]" entry for each query it receives, so this
	// counts the queries that reached it.
	size_t queries() { return countOf(fileText(dnsLog()), "query["); }
	static size_t countOf(const std::string& text, const std::string& what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
	// Empty until the sink has written its first mail.
	std::string delivered() { return fileText(root()("/sink/mail-1.eml")); }

	// Names the server by name only, with no address key, so talmord has to resolve it.
	ZtcResult sendTo(const std::string& name)
	{
		message m;
		m.insert(kServerName, name);
		m.insert(kPort, uint32_t(kSinkPort));
		m.insert(kTo, "ops@example.test");
		m.insert(kFrom, "wardex@example.test");
		m.insert(kSubject, "by name");
		m.insert(kBody, "resolved by talmord");
		return runZtc({"call", "40", "--cmd", "123", zt::toJson(m)});
	}

	Process* talmord = nullptr;
};

TEST_F(MailByNameTest, NoQueryGoesToADnsServerOutsideTheAllowedNetworks)
{
	startTalmord("127.0.0.0/8");
	auto r = sendTo("mail.example.test");
	EXPECT_EQ(r.status, 1) << r.out << talmord->log();
	EXPECT_EQ(zt::getError(r.reply), zt::ERR_FAILED) << r.out;
	EXPECT_NE(zt::getErrorText(r.reply).find("cannot resolve mail.example.test"), std::string::npos) << r.out;
	// Zero means something here because startTalmord waited until dnsmasq had begun this log.
	EXPECT_EQ(queries(), 0u) << fileText(dnsLog());
	EXPECT_EQ(delivered(), "");
}

TEST_F(MailByNameTest, AnAllowedDnsServerNamesTheMailServer)
{
	startTalmord("127.0.0.0/8,10.99.0.53/32");
	// Mixed case on purpose: DNS names compare without regard to case, so this must match
	// dnsmasq's lower-case entry.
	auto r = sendTo("Mail.Example.test");
	ASSERT_EQ(r.status, 0) << r.out << talmord->log();
	EXPECT_TRUE(eventually([&] { return !delivered().empty(); })) << talmord->log();
	// At least one and not exactly one, since a resolver may ask for IPv4 and IPv6 addresses
	// separately.
	EXPECT_GE(queries(), 1u) << fileText(dnsLog());
}

}  // namespace
