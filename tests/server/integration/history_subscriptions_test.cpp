// A read-only client that subscribes to the history tables (outages and chart
// values) under key after key and path after path of its own connection,
// against a running wardex over the real broker: past the bound of
// subscriptions per connection and table it is refused with the bound in the
// reason, root's keep-alive is answered throughout, what it held stays small
// and is given back once it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/courier/keys.h"
#include "platform/courier/subscriber_bound.h"
#include "platform/courier/subscribers.h"
#include "server/history/history_table.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/subscribe_windows.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWindow = 1000;  // requests sent before their replies are read
const BusPeer::Path kOutages{103, 18};
const BusPeer::Path kChartRaw{103, 69};
const BusPeer::Path kChartDay{103, 72};

// How a client makes up one subscription after another on a table: a new
// query key (the arguments) or a new path of its own connection.
struct Storm {
	const char* what;
	BusPeer::Path table;
	const char* query;
	bool newKeys;  // else one key under new paths
	uint32_t subscribes;
};

class HistorySubscriptionsTest : public RunningWardexFixture {
protected:
	bool rootAnswered(const BusPeer::Path& path)
	{
		std::optional<zt::message> reply = root->call(path, zt::CMD_KEEPALIVE, {}, 10s);
		return reply && !zt::isError(*reply);
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }

	std::unique_ptr<BusPeer> root;
};

TEST_F(HistorySubscriptionsTest, ManySubscriptionsOfOneConnectionAreRefusedPastTheBoundAndFreedWhenItLeaves)
{
	const Storm storms[] = {
		{"outages under new keys", kOutages, "byTime", true, 60000},
		{"raw chart values under new paths", kChartRaw, "bySourceID", false, 20000},
		{"daily chart values under new keys", kChartDay, "bySourceID", true, 20000},
	};
	root = connectClient();
	ASSERT_TRUE(root);
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u);
	std::unique_ptr<BusPeer> reader = connectClient(zt::PERM_READ);
	ASSERT_TRUE(reader);
	for (const Storm& storm : storms) {
		SCOPED_TRACE(storm.what);
		SubscribeTally tally = subscribeInWindows(
			*reader, storm.subscribes, kWindow,
			[&](uint32_t n) {
				zt::message subscribe;
				subscribe.insert_vector(zt::SYS_TO, storm.table);
				subscribe.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{storm.newKeys ? 1 : n});
				subscribe.insert(HISTORY_QUERY, std::string(storm.query));
				subscribe.insert_vector(HISTORY_ARGS, std::vector<uint64_t>{7, storm.newKeys ? n : 1});
				return subscribe;
			},
			[&](uint32_t) { return rootAnswered(storm.table); });
		EXPECT_EQ(tally.accepted, zt::kMaxSubscriberPathsPerConnection);
		EXPECT_EQ(tally.refused, storm.subscribes - zt::kMaxSubscriberPathsPerConnection);
		EXPECT_EQ(tally.refusal, zt::tooManySubscriberPathsText());
	}
	// What the subscriptions hold is a few kB, not a node for every subscribe.
	const uint64_t held = heapInUse();
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_subscribed", std::to_string(held));
	EXPECT_LE(held, before + (2u << 20)) << "before " << before << ", subscribed " << held;

	// Once it leaves, its subscriptions go: another read-only connection
	// still gets its full share, and the heap is back.
	reader.reset();
	for (const Storm& storm : storms)
		EXPECT_TRUE(rootAnswered(storm.table)) << storm.what;
	std::unique_ptr<BusPeer> next = connectClient(zt::PERM_READ);
	ASSERT_TRUE(next);
	zt::message body;
	body.insert(HISTORY_QUERY, std::string("byTime"));
	body.insert_vector(HISTORY_ARGS, std::vector<uint64_t>{7, 1});
	std::optional<zt::message> again = next->call(kOutages, zt::CMD_SUBSCRIBE, body, 10s);
	ASSERT_TRUE(again);
	EXPECT_FALSE(zt::isError(*again)) << zt::getErrorText(*again);
	next.reset();
	EXPECT_TRUE(rootAnswered(kOutages));
	EXPECT_LE(heapInUse(), before + (1u << 20)) << "before " << before;
}

}  // namespace
}  // namespace wardex::test
