// What waits for clients that never read, against a running wardex over the
// real broker: a read-only user's connections that ask for a large object as
// fast as their sockets take the requests, then a subscriber that does not
// read while root renames Link Types. wardex's heap in use and the broker's
// resident size stay within their bounds, root's keep-alive is answered
// throughout, and the subscriber learns how many notifications it lost once
// it reads again.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/courier/frame.h"
#include "platform/courier/looper.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kLinkTypeMap = 34;
// A stored object holds at most 64 KiB: the Link Types' names are this long.
constexpr size_t kLinkTypeNameBytes = 60000;
constexpr int kReaders = 16;
// The broker's share of one user (courierd's --max-waiting, default) and
// wardex's queue toward it (--bus-queue-bytes, default).
constexpr uint64_t kWaitingShare = 16u << 20;
constexpr uint64_t kWardexQueue = zt::Looper::kDefaultQueueBytes;
// Beyond them: the requests that wait in the broker as their senders'
// debt (16 MiB of one user), frames on their way, the allocators' slack.
constexpr uint64_t kBrokerMargin = 40u << 20;
constexpr uint64_t kWardexMargin = 16u << 20;
constexpr auto kFloodLength = std::chrono::seconds(4);
// A map coalesces an object's changes between its notifications: the storm
// renames many Link Types, each once a round, each change some 60 KB.
constexpr int kRenamedLinkTypes = 160;
constexpr int kRenameRounds = 3;
constexpr auto kAnswered = std::chrono::seconds(10);  // generous, by the event

class UnreadReplies : public RunningWardexFixture {
protected:
	void SetUp() override
	{
		RunningWardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		// "nobody" only reads; root, once the file is there, needs its line.
		ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0x40\n"));
		keeper_ = connectClient();
		ASSERT_TRUE(keeper_);
	}

	static std::string longName(int n) { return std::to_string(n) + std::string(kLinkTypeNameBytes, 'l'); }

	uint32_t addLinkType(const std::string& name)
	{
		zt::message fields;
		fields.insert(zt::OBJ_NAME, name);
		std::optional<zt::message> added = keeper_->call({103, kLinkTypeMap}, zt::CMD_ADDOBJ, fields, kAnswered);
		EXPECT_TRUE(added && !zt::isError(*added)) << (added ? zt::getErrorText(*added) : "no reply");
		return added ? added->get<uint32_t>(zt::OBJ_ID, zt::BADID) : zt::BADID;
	}

	// Root's keep-alive to wardex, answered within the generous bound.
	bool keepAliveAnswered()
	{
		std::optional<zt::message> reply = keeper_->call({103}, zt::CMD_KEEPALIVE, {}, kAnswered);
		return reply && !zt::isError(*reply);
	}

	// The most that wardex's heap in use reached, sampled while work runs,
	// each sample after a keep-alive, and the longest a keep-alive waited.
	struct Peaks {
		uint64_t heap = 0;
		int keepAlives = 0;
		bool allAnswered = true;
		std::chrono::milliseconds longestWait{0};
	};
	void sample(Peaks& peaks)
	{
		auto start = std::chrono::steady_clock::now();
		peaks.allAnswered = peaks.allAnswered && keepAliveAnswered();
		peaks.longestWait = std::max(peaks.longestWait,
			std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
		peaks.keepAlives++;
		peaks.heap = std::max(peaks.heap, counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE));
	}

	std::unique_ptr<BusPeer> keeper_;
};

// The broker's largest resident size while it lives, read from /proc
// beside the test's work.
class ResidentPeak {
public:
	explicit ResidentPeak(const Process& process)
		: thread_([this, &process] {
			  while (!stop_) {
				  peak_ = std::max(peak_.load(), uint64_t(std::max(process.residentKb(), 0L)) * 1024);
				  std::this_thread::sleep_for(std::chrono::milliseconds(5));
			  }
		  })
	{
	}
	~ResidentPeak() { stop(); }
	uint64_t stop()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		return peak_;
	}

private:
	std::atomic<bool> stop_{false};
	std::atomic<uint64_t> peak_{0};
	std::thread thread_;
};

// Requests for the object, framed back to back: what one write may take.
std::string requestBurst(uint32_t id)
{
	std::string burst;
	for (uint32_t n = 1; n <= 256; n++) {
		zt::message get;
		get.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kLinkTypeMap});
		get.insert(zt::SYS_COMMAND, zt::CMD_GETOBJ);
		get.insert(zt::SYS_WANTS_REPLY, true);
		get.insert(zt::SYS_REQID, n);
		get.insert(zt::OBJ_ID, id);
		zt::appendFrame(burst, get);
	}
	return burst;
}

// Writes requests to every reader as fast as its socket takes them, reading
// nothing, until stop or until the broker closed them all.
void floodUnread(std::vector<std::unique_ptr<BusPeer>>& readers, const std::string& burst,
	const std::atomic<bool>& stop)
{
	std::vector<size_t> offsets(readers.size(), 0);
	std::vector<bool> open(readers.size(), true);
	size_t openCount = readers.size();
	while (!stop && openCount > 0) {
		for (size_t i = 0; i < readers.size(); i++) {
			if (!open[i])
				continue;
			ssize_t n = ::send(readers[i]->fd(), burst.data() + offsets[i], burst.size() - offsets[i],
				MSG_DONTWAIT | MSG_NOSIGNAL);
			if (n > 0)
				offsets[i] = (offsets[i] + size_t(n)) % burst.size();
			else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
				open[i] = false;
				openCount--;
			}
		}
		std::this_thread::yield();
	}
}

TEST_F(UnreadReplies, ReadersThatDoNotReadAndASubscriberThatDoesNotStayWithinTheirBounds)
{
	const uint32_t object = addLinkType(longName(0));
	ASSERT_NE(object, zt::BADID);
	const uint64_t heapBefore = counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	const uint64_t brokerBefore = uint64_t(broker().residentKb()) * 1024;
	ASSERT_GT(heapBefore, 0u);

	// 16 read-only connections ask for the 60 KB object and read nothing.
	std::vector<std::unique_ptr<BusPeer>> readers = courierd::testing::connectAsNobody(socketPath(), kReaders);
	ASSERT_EQ(readers.size(), size_t(kReaders));
	for (auto& reader : readers)
		ASSERT_TRUE(reader->hello());
	Peaks flooded;
	uint64_t brokerFlooded = 0;
	{
		ResidentPeak brokerPeak(broker());
		std::atomic<bool> stop{false};
		const std::string burst = requestBurst(object);
		std::thread writer([&] { floodUnread(readers, burst, stop); });
		const auto end = std::chrono::steady_clock::now() + kFloodLength;
		while (std::chrono::steady_clock::now() < end)
			sample(flooded);
		stop = true;
		writer.join();
		sample(flooded);
		brokerFlooded = brokerPeak.stop();
	}
	RecordProperty("heap_in_use_before", std::to_string(heapBefore));
	RecordProperty("heap_in_use_flooded", std::to_string(flooded.heap));
	RecordProperty("broker_resident_before", std::to_string(brokerBefore));
	RecordProperty("broker_resident_flooded", std::to_string(brokerFlooded));
	RecordProperty("keep_alives_flooded", std::to_string(flooded.keepAlives));
	RecordProperty("longest_keep_alive_ms_flooded", std::to_string(flooded.longestWait.count()));
	EXPECT_TRUE(flooded.allAnswered);
	EXPECT_LE(flooded.heap, heapBefore + kWardexQueue + kWardexMargin)
		<< "before " << heapBefore << ", flooded " << flooded.heap;
	EXPECT_LE(brokerFlooded, brokerBefore + kWaitingShare + kBrokerMargin)
		<< "before " << brokerBefore << ", flooded " << brokerFlooded;
	readers.clear();

	// A read-only subscriber that stops reading while root renames.
	std::vector<uint32_t> linkTypes{object};
	while (linkTypes.size() < size_t(kRenamedLinkTypes)) {
		linkTypes.push_back(addLinkType(longName(int(linkTypes.size()))));
		ASSERT_NE(linkTypes.back(), zt::BADID);
	}
	std::unique_ptr<BusPeer> subscriber = courierd::testing::connectAsNobody(socketPath());
	ASSERT_TRUE(subscriber && subscriber->hello());
	std::optional<zt::message> subscribed = subscriber->call({103, kLinkTypeMap}, zt::CMD_SUBSCRIBE, {}, kAnswered);
	ASSERT_TRUE(subscribed && !zt::isError(*subscribed));
	Peaks renamed;
	ResidentPeak brokerPeak(broker());
	for (int round = 1; round <= kRenameRounds; round++) {
		for (size_t n = 0; n < linkTypes.size(); n++) {
			zt::message fields;
			fields.insert(zt::OBJ_ID, linkTypes[n]);
			fields.insert(zt::OBJ_NAME, longName(round * kRenamedLinkTypes + int(n)));
			std::optional<zt::message> set = keeper_->call({103, kLinkTypeMap}, zt::CMD_SETOBJ, fields, kAnswered);
			ASSERT_TRUE(set && !zt::isError(*set)) << (set ? zt::getErrorText(*set) : "no reply");
			if (n % 40 == 0)
				sample(renamed);
		}
	}
	const uint64_t brokerRenamed = brokerPeak.stop();
	RecordProperty("broker_resident_renamed", std::to_string(brokerRenamed));
	RecordProperty("longest_keep_alive_ms_renamed", std::to_string(renamed.longestWait.count()));
	EXPECT_TRUE(renamed.allAnswered);
	EXPECT_LE(brokerRenamed, brokerBefore + kWaitingShare + kBrokerMargin)
		<< "before " << brokerBefore << ", renamed " << brokerRenamed;

	// Reading again, it gets what was queued, then the notice of the rest.
	int notified = 0;
	uint32_t lost = 0;
	while (lost == 0) {
		std::optional<zt::message> m = subscriber->receive(kAnswered);
		ASSERT_TRUE(m) << "no notice of the lost notifications after " << notified
					   << " notifications: " << subscriber->error();
		if (m->get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_NOTIFY)
			notified++;
		else if (m->get<uint32_t>(zt::SYS_COMMAND) == zt::BUS_CMD_NOTIFICATIONS_LOST)
			lost = m->get<uint32_t>(zt::BUS_LOST);
	}
	RecordProperty("notified", std::to_string(notified));
	RecordProperty("lost", std::to_string(lost));
	EXPECT_GT(notified, 0);
	// It is still on the bus, and hears the next change.
	zt::message fields;
	fields.insert(zt::OBJ_ID, object);
	fields.insert(zt::OBJ_NAME, std::string("after"));
	ASSERT_TRUE(keeper_->call({103, kLinkTypeMap}, zt::CMD_SETOBJ, fields, kAnswered));
	std::optional<zt::message> next = subscriber->receive(kAnswered);
	ASSERT_TRUE(next);
	EXPECT_EQ(next->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);
}

}  // namespace
}  // namespace wardex::test
