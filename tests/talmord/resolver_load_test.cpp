// The resolver under many look-ups at once: a thousand names asked, each of
// a DNS server of its own that takes the question and never answers. What
// talmord holds for a look-up while it waits is counted through the
// resolver's counters command (heap in use of the whole process), and once
// every look-up has had its time-out answer the heap is back near where it
// started. Events are counted (look-ups in flight, replies), never timed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/wire/talmord_wire.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/support/ports.h"
#include "tests/support/support.h"

namespace {

constexpr uint32_t kLookups = 1000;
// The look-ups one requester, or one user, may have in flight.
constexpr uint32_t kShare = 4096;

// Sockets bound on 127.0.1.1, 127.0.1.2 ... (250 a block) at one port, read
// by nobody: each takes a question and gives no answer, not even a refusal.
class SilentServers {
public:
	SilentServers(uint32_t count, uint16_t port) : port_(port)
	{
		for (uint32_t i = 0; i < count; i++) {
			int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
			sockaddr_in a = at(i);
			if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
				error_ = "cannot bind a silent server at " + text(i) + ": " + std::strerror(errno);
				if (fd >= 0)
					::close(fd);
				return;
			}
			sockets_.push_back(fd);
		}
	}
	~SilentServers()
	{
		for (int fd : sockets_)
			::close(fd);
	}
	SilentServers(const SilentServers&) = delete;
	SilentServers& operator=(const SilentServers&) = delete;

	const std::string& error() const { return error_; }
	uint16_t port() const { return port_; }
	zt::Be32 address(uint32_t i) const { return zt::Be32{at(i).sin_addr.s_addr}; }

private:
	sockaddr_in at(uint32_t i) const
	{
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_port = htons(port_);
		a.sin_addr.s_addr = htonl((127u << 24) | ((1 + i / 250) << 8) | (1 + i % 250));
		return a;
	}
	std::string text(uint32_t i) const
	{
		char out[INET_ADDRSTRLEN] = "";
		sockaddr_in a = at(i);
		::inet_ntop(AF_INET, &a.sin_addr, out, sizeof out);
		return out;
	}

	uint16_t port_;
	std::vector<int> sockets_;
	std::string error_;
};

struct Counters {
	uint32_t inFlight = 0;
	uint64_t heapInUse = 0;
	uint64_t resident = 0;
};

class ResolverLoadTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TALMORD_BIN, {}, talmord::kResolverService), nullptr);
		counterPeer_ = connectClient();
		ASSERT_NE(counterPeer_, nullptr);
	}

	std::optional<Counters> counters()
	{
		auto reply = counterPeer_->call({talmord::kResolverService}, talmord::kCmdResolverCounters);
		if (!reply || zt::isError(*reply) || !reply->has(talmord::kResolverHeapInUse))
			return std::nullopt;
		return Counters{reply->get<uint32_t>(talmord::kResolverLookupsInFlight),
			reply->get<uint64_t>(talmord::kResolverHeapInUse), reply->get<uint64_t>(talmord::kResolverResident)};
	}

	// Reads the counters until pred holds; nullopt when they never did within
	// a time-out that stands for "never".
	template <class Pred>
	std::optional<Counters> countersWhen(Pred pred)
	{
		auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		while (std::chrono::steady_clock::now() < giveUp) {
			std::optional<Counters> now = counters();
			if (now && pred(*now))
				return now;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return std::nullopt;
	}

	// Asks servers' server for a name without waiting for the reply, which
	// comes to asker with request id.
	static void askWithoutWaiting(wardex::test::BusPeer& asker, const SilentServers& servers, uint32_t server,
		uint32_t id)
	{
		zt::message m;
		m.insert(talmord::kResolveName, "silent" + std::to_string(id) + ".test");
		m.insert(talmord::kResolveServer, servers.address(server));
		m.insert(talmord::kResolvePort, uint32_t(servers.port()));
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{talmord::kResolverService});
		m.insert(zt::SYS_COMMAND, talmord::kCmdResolveName);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, id);
		ASSERT_TRUE(asker.send(m)) << asker.error();
	}

	// The next count replies to asker, by request id; the broker's notices of
	// other clients that come on the same connection are passed over.
	static std::map<uint32_t, zt::message> replies(wardex::test::BusPeer& asker, uint32_t count)
	{
		std::map<uint32_t, zt::message> got;
		while (got.size() < count) {
			auto reply = asker.receive(std::chrono::seconds(120));
			if (!reply) {
				ADD_FAILURE() << "after " << got.size() << " replies: " << asker.error();
				break;
			}
			if (reply->get<bool>(zt::SYS_IS_REPLY))
				got.emplace(reply->get<uint32_t>(zt::SYS_REQID), *reply);
		}
		return got;
	}

	// Lets nobody ask (bits 64 and 128) beside root.
	void letNobodyAsk() { ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n")); }

	// Asks servers' first server for one look-up more than a share, without
	// waiting; the first reply, which is the refusal once the share is full.
	static std::optional<zt::message> askPastTheShare(wardex::test::BusPeer& asker, const SilentServers& servers)
	{
		for (uint32_t id = 1; id <= kShare + 1; id++)
			askWithoutWaiting(asker, servers, 0, id);
		return asker.receive(std::chrono::seconds(60));
	}

	std::unique_ptr<wardex::test::BusPeer> counterPeer_;
};

TEST_F(ResolverLoadTest, LookupsWaitingOnSilentServersHoldLittleAndGiveItBack)
{
	uint16_t port = wardex::test::reservedPort();
	ASSERT_NE(port, 0);
	SilentServers servers(kLookups, port);
	ASSERT_EQ(servers.error(), "");
	auto asker = connectClient();
	ASSERT_NE(asker, nullptr);

	// A first look-up sets up what every later one shares.
	zt::message first;
	first.insert(talmord::kResolveName, std::string("first.test"));
	first.insert(talmord::kResolveServer, servers.address(0));
	first.insert(talmord::kResolvePort, uint32_t(port));
	auto firstReply = asker->call({talmord::kResolverService}, talmord::kCmdResolveName, first,
		std::chrono::seconds(60));
	ASSERT_TRUE(firstReply) << asker->error();
	std::optional<Counters> start = countersWhen([](const Counters& c) { return c.inFlight == 0; });
	ASSERT_TRUE(start) << "no counters from the resolver";
	ASSERT_GT(start->heapInUse, 0u);

	for (uint32_t i = 0; i < kLookups; i++)
		askWithoutWaiting(*asker, servers, i, i + 1);
	std::optional<Counters> waiting = countersWhen([](const Counters& c) { return c.inFlight == kLookups; });
	ASSERT_TRUE(waiting) << "the " << kLookups << " look-ups were never all in flight at once";

	uint32_t timedOut = 0;
	for (const auto& [id, reply] : replies(*asker, kLookups))
		timedOut += zt::getErrorText(reply) == "Timeout while contacting DNS servers";
	EXPECT_EQ(timedOut, kLookups);
	std::optional<Counters> after = countersWhen([](const Counters& c) { return c.inFlight == 0; });
	ASSERT_TRUE(after);

	RecordProperty("heap_in_use_start", std::to_string(start->heapInUse));
	RecordProperty("heap_in_use_waiting", std::to_string(waiting->heapInUse));
	RecordProperty("heap_in_use_after", std::to_string(after->heapInUse));
	RecordProperty("resident_start", std::to_string(start->resident));
	RecordProperty("resident_waiting", std::to_string(waiting->resident));
	RecordProperty("resident_after", std::to_string(after->resident));
	// A look-up holds its request, its question and its time-out: about a
	// kilobyte, where a resolver channel of its own cost 74 KiB. The bus
	// connection's buffers, which a thousand requests and replies fill, may
	// keep some hundreds of kilobytes of room once empty.
	constexpr uint64_t kPerLookup = 2048;
	constexpr uint64_t kSlack = 512 * 1024;
	EXPECT_LE(waiting->heapInUse, start->heapInUse + kLookups * kPerLookup + kSlack)
		<< "heap in use " << start->heapInUse << " at the start, " << waiting->heapInUse << " with " << kLookups
		<< " look-ups waiting";
	EXPECT_LE(after->heapInUse, start->heapInUse + kSlack)
		<< "heap in use " << start->heapInUse << " at the start, " << after->heapInUse << " once every look-up ended";
}

// Look-ups in flight are shared out: one requester (or user) may have half
// of talmord's 8,192 at once, whatever the servers asked, and a request is
// no bigger than a look-up needs. Past either it is refused at once, while
// another user's look-up still runs and those in flight end as they would
// have.
TEST_F(ResolverLoadTest, OneUsersLookupsPastItsShareAreRefusedAtOnceAndAnothersStillRun)
{
	ASSERT_NO_FATAL_FAILURE(letNobodyAsk());
	uint16_t port = wardex::test::reservedPort();
	ASSERT_NE(port, 0);
	SilentServers servers(1, port);
	ASSERT_EQ(servers.error(), "");
	std::optional<Counters> start = countersWhen([](const Counters& c) { return c.inFlight == 0; });
	ASSERT_TRUE(start);
	auto asker = courierd::testing::connectAsNobody(socketPath());
	ASSERT_TRUE(asker && asker->hello());

	zt::message large;
	large.insert(talmord::kResolveName, std::string("large.test"));
	large.insert(300, std::string(8192, 'x'));
	auto tooLarge = asker->call({talmord::kResolverService}, talmord::kCmdResolveName, large);
	ASSERT_TRUE(tooLarge) << asker->error();
	EXPECT_EQ(zt::getErrorText(*tooLarge).find("DNS request of "), 0u) << zt::getErrorText(*tooLarge);
	EXPECT_NE(zt::getErrorText(*tooLarge).find("bytes is above the 4096-byte limit"), std::string::npos);

	// The refusal comes at once, before any look-up's time-out.
	auto first = askPastTheShare(*asker, servers);
	ASSERT_TRUE(first) << asker->error();
	EXPECT_EQ(first->get<uint32_t>(zt::SYS_REQID), kShare + 1);
	EXPECT_EQ(zt::getErrorText(*first), "too many DNS look-ups at once (at most 4096 a requester)");
	std::optional<Counters> full = countersWhen([](const Counters& c) { return c.inFlight == kShare; });
	ASSERT_TRUE(full) << "the " << kShare << " look-ups were never all in flight at once";
	// Well within the share's 8 MiB, in the process's resident size.
	EXPECT_LE(full->resident, start->resident + (8u << 20) + (6u << 20));

	// Another user's look-up runs meanwhile, to its own time-out.
	auto other = connectClient();
	ASSERT_NE(other, nullptr);
	zt::message own;
	own.insert(talmord::kResolveName, std::string("other.test"));
	own.insert(talmord::kResolveServer, servers.address(0));
	own.insert(talmord::kResolvePort, uint32_t(port));
	auto reply = other->call({talmord::kResolverService}, talmord::kCmdResolveName, own, std::chrono::seconds(60));
	ASSERT_TRUE(reply) << other->error();
	EXPECT_EQ(zt::getErrorText(*reply), "Timeout while contacting DNS servers");

	std::map<uint32_t, zt::message> got = replies(*asker, kShare);
	uint32_t timedOut = 0;
	for (uint32_t id = 1; id <= kShare; id++)
		timedOut += zt::getErrorText(got[id]) == "Timeout while contacting DNS servers";
	EXPECT_EQ(timedOut, kShare);
}

// A requester that fills its share with look-ups of a silent server and
// leaves gives the share back at once: another requester of the same user,
// asking right after the broker told of the departure, gets its own whole
// share taken, long before the first requester's look-ups would have timed
// out, and those look-ups are no longer in flight.
TEST_F(ResolverLoadTest, ALeavingRequestersLookupsEndAndItsShareComesBackAtOnce)
{
	ASSERT_NO_FATAL_FAILURE(letNobodyAsk());
	uint16_t port = wardex::test::reservedPort();
	ASSERT_NE(port, 0);
	SilentServers servers(1, port);
	ASSERT_EQ(servers.error(), "");
	auto askers = courierd::testing::connectAsNobody(socketPath(), 2);
	ASSERT_EQ(askers.size(), 2u);
	for (auto& asker : askers)
		ASSERT_TRUE(asker->hello());
	std::unique_ptr<wardex::test::BusPeer> leaving = std::move(askers[0]);
	std::unique_ptr<wardex::test::BusPeer> staying = std::move(askers[1]);

	// The first fills its share, and with it its user's.
	auto refused = askPastTheShare(*leaving, servers);
	ASSERT_TRUE(refused) << leaving->error();
	EXPECT_EQ(refused->get<uint32_t>(zt::SYS_REQID), kShare + 1);
	EXPECT_EQ(zt::getErrorText(*refused), "too many DNS look-ups at once (at most 4096 a requester)");
	zt::message one;
	one.insert(talmord::kResolveName, std::string("one.test"));
	one.insert(talmord::kResolveServer, servers.address(0));
	one.insert(talmord::kResolvePort, uint32_t(port));
	auto usersFull = staying->call({talmord::kResolverService}, talmord::kCmdResolveName, one);
	ASSERT_TRUE(usersFull) << staying->error();
	EXPECT_EQ(zt::getErrorText(*usersFull), "too many DNS look-ups at once (at most 4096 a user)");

	// It leaves; once the broker has told the other, the resolver knows too
	// (the broker tells every connection at once, talmord's before any later
	// request of the other's).
	uint32_t leftNumber = leaving->number();
	leaving.reset();
	bool told = false;
	while (!told) {
		auto notice = staying->receive(std::chrono::seconds(60));
		ASSERT_TRUE(notice) << "no notice of the departure: " << staying->error();
		told = notice->get<uint32_t>(zt::SYS_COMMAND) == zt::BUS_CMD_DISCONNECTED &&
			notice->get<std::vector<uint32_t>>(zt::BUS_DEPARTED) == std::vector<uint32_t>{leftNumber};
	}

	// The other's whole share is taken, and only its look-ups are in flight.
	refused = askPastTheShare(*staying, servers);
	ASSERT_TRUE(refused) << staying->error();
	EXPECT_EQ(refused->get<uint32_t>(zt::SYS_REQID), kShare + 1) << zt::getErrorText(*refused);
	EXPECT_EQ(zt::getErrorText(*refused), "too many DNS look-ups at once (at most 4096 a requester)");
	std::optional<Counters> now = counters();
	ASSERT_TRUE(now);
	EXPECT_EQ(now->inFlight, kShare);

	staying.reset();
	EXPECT_TRUE(countersWhen([](const Counters& c) { return c.inFlight == 0; }));
}

}  // namespace
