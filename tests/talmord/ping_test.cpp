// The ping service end to end: courierd and talmord started by the test,
// echoes asked through ztc (and, for many at once, a raw bus connection).
// Hosts that ignore echo live in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/talmord/ping_packet.h"
#include "tests/bus/ztc_run.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"
#include "tests/talmord/ip4_or_zero.h"

namespace {

using wardex::test::ip4OrZero;
using wardex::test::runZtc;
using wardex::test::ZtcResult;

constexpr uint32_t kPing = 22;
constexpr uint32_t kCmdPing = 0x70001;
constexpr uint32_t kCmdCounters = 0x70002;
constexpr uint32_t kTarget = 1, kPingTimeout = 2, kSize = 3, kRttMs = 4, kTtl = 5, kRttUs = 7, kFailure = 14;
constexpr uint32_t kPacketsRead = 20, kPacketsNotOurs = 21;

zt::message echo(const char* target)
{
	zt::message m;
	m.insert(kTarget, ip4OrZero(target));
	return m;
}

class PingTest : public wardex::test::BusFixture {
protected:
	ZtcResult ping(const zt::message& request)
	{
		return runZtc({"call", std::to_string(kPing), "--cmd", std::to_string(kCmdPing), zt::toJson(request)});
	}
};

class LoopbackPing : public PingTest {
protected:
	void SetUp() override
	{
		PingTest::SetUp();
		ASSERT_NE(startProgram(TALMORD_BIN, {}, kPing), nullptr);
	}
};

TEST_F(LoopbackPing, LoopbackAnswersWithTheRoundTrip)
{
	auto r = ping(echo("127.0.0.1"));
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(r.reply.get<std::string>(kFailure, "absent"), "") << r.out;
	EXPECT_TRUE(r.reply.has(kRttUs)) << r.out;
	EXPECT_EQ(r.reply.get<uint32_t>(kRttMs), r.reply.get<uint32_t>(kRttUs) / 1000) << r.out;
	EXPECT_EQ(r.reply.get<zt::Be32>(kTarget), ip4OrZero("127.0.0.1"));
	EXPECT_EQ(r.reply.get<uint32_t>(kSize), 56u) << "the default size";
	EXPECT_GT(r.reply.get<uint32_t>(kTtl), 0u) << r.out;
}

TEST_F(LoopbackPing, TheAnswerCarriesTheSizeAsked)
{
	for (uint32_t size : {0u, 1u, 28u, 1472u, 9000u}) {
		zt::message m = echo("127.0.0.9");
		m.insert(kSize, size);
		m.insert(kTtl, 1u);  // loopback is no hop away
		auto r = ping(m);
		ASSERT_EQ(r.status, 0) << size << ": " << r.out;
		EXPECT_EQ(r.reply.get<std::string>(kFailure), "") << size;
		EXPECT_EQ(r.reply.get<uint32_t>(kSize), size);
		EXPECT_EQ(r.reply.get<zt::Be32>(kTarget), ip4OrZero("127.0.0.9"));
	}
}

TEST_F(LoopbackPing, BadRequestsGetAnErrorReply)
{
	zt::message noTarget;
	noTarget.insert(kSize, 56u);
	zt::message textTarget;
	textTarget.insert(kTarget, std::string("127.0.0.1"));
	auto with = [](uint32_t key, uint32_t value) {
		zt::message m = echo("127.0.0.1");
		m.insert(key, value);
		return m;
	};
	const std::pair<zt::message, std::string> cases[] = {
		{noTarget, "no target address"},
		{textTarget, "no target address"},
		{with(kTtl, 0), "TTL 0"},
		{with(kTtl, 256), "TTL 256"},
		{with(kSize, 65508), "size 65508"},
	};
	for (const auto& [request, text] : cases) {
		auto r = ping(request);
		EXPECT_EQ(r.status, 1) << text << ": " << r.out;
		EXPECT_NE(r.reply.get<std::string>(zt::SYS_ERROR_TEXT).find(text), std::string::npos) << r.out;
	}
}

TEST_F(LoopbackPing, ATargetOutsideTheAllowListIsRefusedByName)
{
	auto r = ping(echo("192.0.2.1"));
	EXPECT_EQ(r.status, 1) << r.out;
	std::string why = r.reply.get<std::string>(zt::SYS_ERROR_TEXT);
	EXPECT_NE(why.find("192.0.2.1"), std::string::npos) << why;
	EXPECT_NE(why.find("not in the allowed networks"), std::string::npos) << why;
}

// A thousand echoes at once, each to its own loopback address: every
// request gets exactly one reply, and each reply names its own target.
TEST_F(LoopbackPing, ManyEchoesInFlightAreMatchedToTheirRequests)
{
	auto peer = connectClient();
	ASSERT_NE(peer, nullptr);
	constexpr uint32_t kCount = 1000;
	std::map<uint32_t, uint32_t> targetOf;  // request id -> target (network order)
	for (uint32_t i = 0; i < kCount; i++) {
		zt::message m;
		uint32_t target = htonl(0x7f000001 + i);
		m.insert(kTarget, zt::Be32{target});
		m.insert(kPingTimeout, 10000u);
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kPing});
		m.insert(zt::SYS_COMMAND, kCmdPing);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, i + 1);
		targetOf[i + 1] = target;
		ASSERT_TRUE(peer->send(m));
	}
	size_t answered = 0;
	while (!targetOf.empty()) {
		auto reply = peer->receive(std::chrono::seconds(20));
		ASSERT_TRUE(reply) << answered << " answered; " << peer->error();
		if (!reply->get<bool>(zt::SYS_IS_REPLY))
			continue;  // the broker's notice of another client leaving
		auto it = targetOf.find(reply->get<uint32_t>(zt::SYS_REQID));
		ASSERT_NE(it, targetOf.end()) << "a reply to no open request: " << zt::toJson(*reply);
		EXPECT_EQ(reply->get<zt::Be32>(kTarget).value, it->second);
		EXPECT_EQ(reply->get<std::string>(kFailure, "absent"), "") << zt::toJson(*reply);
		targetOf.erase(it);
		answered++;
	}
	EXPECT_EQ(answered, kCount);
}

// Another program on the host pinging loopback with an ICMP socket of its
// own: a datagram one where the kernel gives one, else a raw one.
class OtherPinger {
public:
	OtherPinger()
	{
		fd_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
		if (fd_ < 0) {
			fd_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
			raw_ = true;
			// Not its own requests on loopback: the replies alone fill its buffer less.
			icmp_filter replies{~(1u << ICMP_ECHOREPLY)};
			::setsockopt(fd_, SOL_RAW, ICMP_FILTER, &replies, sizeof replies);
			// It still sees the replies to every program's pings on the host:
			// beside other tests that ping hundreds of addresses a second, a
			// default buffer fills and drops some of the replies to ours.
			int bytes = 8 << 20;
			if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
				::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
		}
	}
	~OtherPinger()
	{
		if (fd_ >= 0)
			::close(fd_);
	}
	bool usable() const { return fd_ >= 0; }

	// Sends count echoes to target and reads until each has its reply; the
	// number of replies read.
	size_t pingAndWait(const char* target, uint16_t count)
	{
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = ip4OrZero(target).value;
		for (uint16_t seq = 0; seq < count; seq++) {
			std::string packet = talmord::echoRequest(kId, seq, 56);
			if (::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
				return 0;
		}
		size_t replies = 0;
		char buffer[2048];
		pollfd p{fd_, POLLIN, 0};
		while (replies < count && ::poll(&p, 1, 10000) == 1) {
			ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
			if (got <= 0)
				break;
			std::string_view bytes(buffer, size_t(got));
			auto answer = raw_ ? talmord::readRawPacket(bytes)
							   : talmord::readDatagramReply(bytes, to.sin_addr.s_addr, -1);
			// A raw socket sees every program's echoes: only the replies to ours count.
			if (answer && answer->kind == talmord::IcmpAnswer::Kind::EchoReply && (!raw_ || answer->id == kId))
				replies++;
		}
		return replies;
	}

private:
	static constexpr uint16_t kId = 0x5a5a;  // a datagram socket puts its own
	int fd_ = -1;
	bool raw_ = false;
};

// The replies to another program's pings are not talmord's: they must not
// reach its reader at all, each one a wake-up of the loop for nothing.
TEST_F(LoopbackPing, RepliesToOtherProgramsPingsNeverReachTheReader)
{
	OtherPinger other;
	if (!other.usable())
		GTEST_SKIP() << "this user may open no ICMP socket";
	constexpr uint16_t kForeign = 100;
	ASSERT_EQ(other.pingAndWait("127.0.0.2", kForeign), kForeign);
	// The other program's replies came in before this echo left: once its
	// answer is read, every packet queued before it has been read too.
	auto own = ping(echo("127.0.0.1"));
	ASSERT_EQ(own.status, 0) << own.out << own.err;
	ASSERT_EQ(own.reply.get<std::string>(kFailure, "absent"), "") << own.out;
	auto counters = runZtc({"call", std::to_string(kPing), "--cmd", std::to_string(kCmdCounters)});
	ASSERT_EQ(counters.status, 0) << counters.out << counters.err;
	EXPECT_EQ(counters.reply.get<uint64_t>(kPacketsNotOurs, 99999), 0u) << counters.out;
	EXPECT_EQ(counters.reply.get<uint64_t>(kPacketsRead), 1u) << "only the reply to its own echo: " << counters.out;
}

// talmord runs in a user and network namespace of the test's own (the
// broker's socket is a file, so the bus reaches it there). That host
// ignores echo requests, and its raw ICMP socket is the one used, as the
// namespace gives no datagram ICMP sockets to anyone.
class SilentHostPing : public PingTest {
protected:
	static bool namespacesAllowed()
	{
		return std::system("unshare -Urn sh -c 'echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all' >/dev/null 2>&1") ==
			0;
	}

	void SetUp() override
	{
		PingTest::SetUp();
		if (!namespacesAllowed())
			GTEST_SKIP() << "this machine refuses unprivileged network namespaces with their own sysctls";
		std::string script = std::string("ip link set lo up && ip addr add 10.99.0.1/32 dev lo && ") +
			"echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all && " + besideTalmord() + "exec " + TALMORD_BIN +
			" --allow 127.0.0.0/8,10.99.0.1";
		talmord_ = startProgram("/usr/bin/unshare", {"-Urn", "/bin/sh", "-c", script}, kPing);
		ASSERT_NE(talmord_, nullptr);
	}
	// Shell commands run in the namespace before talmord starts, ended by "&&".
	virtual std::string besideTalmord() { return ""; }
	wardex::test::Process* talmord_ = nullptr;  // the unshare started, which became talmord
};

TEST_F(SilentHostPing, NoAnswerEndsInTimeoutAfterTheTimeAsked)
{
	for (const char* target : {"10.99.0.1", "127.0.0.1"}) {
		zt::message m = echo(target);
		m.insert(kPingTimeout, 700u);
		auto asked = std::chrono::steady_clock::now();
		auto r = ping(m);
		auto waited = std::chrono::steady_clock::now() - asked;
		ASSERT_EQ(r.status, 0) << target << ": " << r.out << r.err;
		EXPECT_EQ(r.reply.get<std::string>(kFailure), "timeout") << r.out;
		EXPECT_EQ(r.reply.get<zt::Be32>(kTarget), ip4OrZero(target));
		// Only a lower bound: the reply cannot come before the time-out fired.
		EXPECT_GE(waited, std::chrono::milliseconds(700)) << target;
	}
}

// One user's echoes to the silent host, each asking to wait ten minutes,
// hold at most half of the echoes talmord keeps in flight: past it they are
// refused, another user's echo still goes, and once the requesters leave
// their echoes end and their user's next ones go again.
TEST_F(SilentHostPing, OneUsersEchoesHoldOnlyItsShare)
{
	constexpr uint32_t kShare = 16384, kPerPeer = kShare / 2 + 1;
	ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n"));
	long startKb = talmord_->residentKb();

	zt::message large = echo("10.99.0.1");
	large.insert(300, std::string(8192, 'x'));
	auto tooLarge = ping(large);
	EXPECT_EQ(zt::getError(tooLarge.reply), zt::ERR_BAD_ARGUMENT) << tooLarge.out;
	EXPECT_NE(zt::getErrorText(tooLarge.reply).find("bytes is above the 4096-byte limit"), std::string::npos)
		<< tooLarge.out;

	// Two requesters of one user (the broker lets each have 1 MiB of
	// requests unanswered).
	auto peers = courierd::testing::connectAsNobody(socketPath(), 2);
	ASSERT_EQ(peers.size(), 2u);
	zt::message slow = echo("10.99.0.1");
	slow.insert(kPingTimeout, 600000u);
	slow.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kPing});
	slow.insert(zt::SYS_COMMAND, kCmdPing);
	slow.insert(zt::SYS_WANTS_REPLY, true);
	for (auto& peer : peers) {
		ASSERT_TRUE(peer->hello());
		for (uint32_t i = 1; i <= kPerPeer; i++) {
			slow.insert(zt::SYS_REQID, i);
			ASSERT_TRUE(peer->send(slow)) << peer->error();
		}
	}
	// The second requester's last two find the user's share full.
	for (int refused = 0; refused < 2; refused++) {
		auto reply = peers[1]->receive(std::chrono::seconds(30));
		ASSERT_TRUE(reply) << peers[1]->error();
		EXPECT_EQ(zt::getErrorText(*reply), "too many echoes in flight (at most 16384 a user)");
	}
	// It goes, and ends by its own time-out: the namespace's host answers no echo.
	zt::message own = echo("10.99.0.1");
	own.insert(kPingTimeout, 500u);
	auto others = ping(own);
	EXPECT_EQ(others.status, 0) << others.out;
	EXPECT_EQ(others.reply.get<std::string>(kFailure, "absent"), "timeout") << others.out;
	long heldKb = talmord_->residentKb();
	EXPECT_LE(heldKb, startKb + 8 * 1024 + 6 * 1024) << "from " << startKb << " KiB";

	peers.clear();
	auto again = courierd::testing::connectAsNobody(socketPath());
	ASSERT_TRUE(again && again->hello());
	zt::message quick = echo("10.99.0.1");
	quick.insert(kPingTimeout, 1u);
	std::string last;
	EXPECT_TRUE(wardex::test::eventually(
		[&] {
			auto reply = again->call({kPing}, kCmdPing, quick);
			last = reply ? zt::toJson(*reply) : again->error();
			return reply && reply->get<std::string>(kFailure, "absent") == "timeout";
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< last;
	long nowKb = 0;
	EXPECT_TRUE(wardex::test::eventually(
		[&] {
			nowKb = talmord_->residentKb();
			return nowKb <= startKb + 4 * 1024;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< "from " << startKb << " KiB to " << nowKb << " KiB";
}

TEST_F(SilentHostPing, TheAllowListIsTalmordsOwn)
{
	auto r = ping(echo("10.99.0.2"));
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_NE(r.reply.get<std::string>(zt::SYS_ERROR_TEXT).find("10.99.0.2"), std::string::npos) << r.out;
}

// Beside the silent host, a liar in the namespace answers each echo to
// 10.99.0.1 from 127.0.0.9; talmord starts once it listens.
class ForgedReplyPing : public SilentHostPing {
protected:
	std::string besideTalmord() override
	{
		std::string ready = root()("/forger.ready");
		return std::string("{ /usr/bin/python3 ") + TEST_SOURCE_DIR "/talmord/echo_forger.py 10.99.0.1 127.0.0.9 " +
			ready + " & } && while [ ! -e " + ready + " ] && kill -0 $! 2>/dev/null; do sleep 0.1; done && ";
	}
};

TEST_F(ForgedReplyPing, AnEchoReplyFromAnotherAddressLeavesTheHostSilent)
{
	zt::message m = echo("10.99.0.1");
	m.insert(kPingTimeout, 3000u);
	auto r = ping(m);
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(r.reply.get<std::string>(kFailure, "absent"), "timeout") << "the reply came from 127.0.0.9: " << r.out;
	// The forged reply did reach talmord's reader, which set it aside.
	ZtcResult counters;
	EXPECT_TRUE(wardex::test::eventually([&] {
		counters = runZtc({"call", std::to_string(kPing), "--cmd", std::to_string(kCmdCounters)});
		return counters.reply.get<uint64_t>(kPacketsRead) >= 1;
	})) << counters.out;
	EXPECT_EQ(counters.reply.get<uint64_t>(kPacketsNotOurs), 1u) << counters.out;
}

}  // namespace
