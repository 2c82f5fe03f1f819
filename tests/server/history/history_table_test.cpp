// History queries and subscriptions of a chart value table on a real database
// file: deferred query answers, invalid keys, subscriber bookkeeping, replay of
// uncommitted rows to late subscribers (also across a commit in flight),
// reload notices after bulk changes (once the commit carrying them is done),
// the big-endian wire form of chart values, reloads after a source's rows
// are removed, and clean-up when a peer disconnects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/runner.h"
#include "platform/courier/subscriber_bound.h"
#include "server/db/database.h"
#include "server/dbchart/chart_manager.h"
#include "server/history/history_table.h"
#include "server/history/history_tables.h"
#include "tests/server/history/history_test_support.h"
#include "tests/support/test_root.h"

namespace {

using zt::message;

using wardex::test::T;
constexpr uint32_t kHandler = 69;
const zt::Path kChartClient{0x10001, 3};
const zt::Path kOther{0x10002};

using wardex::test::RecordingLooper;

struct Value {
	uint64_t key;
	double value;
	bool operator==(const Value&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Value& v)
{
	return os << "{" << (v.key >> 32) << ":" << static_cast<uint32_t>(v.key) << " " << v.value << "}";
}

std::vector<Value> values(const message& m)
{
	std::vector<Value> out;
	for (auto [key, value] : wardex::test::chartValuesIn(m))
		out.push_back({key, value});
	return out;
}

// Clients read the 16-byte chart value as a big-endian key and a big-endian
// double, on any host.
TEST(ChartValueWireForm, KeyAndValueAreBigEndian)
{
	ChartValueRow row;
	row.key = ChartValueRow::keyOf(0x01020304, 0x05060708);
	row.value = 1.0;  // 0x3FF0000000000000
	uint8_t packed[16];
	EXPECT_EQ(packChartValue(row, packed, 15), 0u);
	ASSERT_EQ(packChartValue(row, packed, 16), 16u);
	const uint8_t want[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
	EXPECT_EQ(std::memcmp(packed, want, 16), 0);
	ChartValueRow back;
	EXPECT_FALSE(unpackChartValue(packed, 15, back));
	ASSERT_TRUE(unpackChartValue(packed, 16, back));
	EXPECT_EQ(back.key, row.key);
	EXPECT_EQ(back.value, 1.0);
}

Value at(uint32_t source, uint32_t time, double value) { return {ChartValueRow::keyOf(source, time), value}; }

message chartRequest(uint32_t command, const std::string& query, std::vector<uint64_t> args, const zt::Path& from,
	uint32_t handler = kHandler)
{
	message m;
	m.insert(zt::SYS_COMMAND, command);
	m.insert(zt::SYS_PERMISSIONS, zt::PERM_READ);
	m.insert_vector(zt::SYS_SOURCE, from);
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, 77u);
	m.insert_vector(zt::SYS_TO, zt::Path{handler});
	m.insert(HISTORY_QUERY, query);
	m.insert_vector(HISTORY_ARGS, std::move(args));
	return m;
}

class HistoryTableTest : public testing::Test {
protected:
	HistoryTableTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~HistoryTableTest() override
	{
		looper.removeHandler(kHandler);
		table.reset();
		charts = nullptr;
		database.reset();
		zt::setRunner(previous_);
	}

	void SetUp() override
	{
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
		charts = new ChartManager(*database, 0, &runner);
		table = std::make_unique<ChartValuesTable>(*database, charts->period(kChartRaw).table);
		table->prepareQueries();
		ASSERT_TRUE(table->hasQuery("bySourceID"));
		looper.addHandler(kHandler, table.get());
		charts->setRawRowHook([this](const ChartValueRow& row) {
			if (table)
				table->notifyRow(zt::CMD_ADDOBJ, row);
		});
		charts->registerSource(7, {});
		charts->registerSource(8, {});
	}

	bool runUntil(const std::function<bool()>& done) { return wardex::test::serveUntil(runner, done); }
	bool commit()
	{
		uint32_t target = database->completedCommits() + 1;
		clock.advance(kCommitPeriodMs);
		return runUntil([&] { return database->completedCommits() >= target; });
	}
	bool queriesDone()
	{
		return runUntil(
			[&] { return table->runningQueryCount() == 0 && database->selectThread()->pendingCount() == 0; });
	}

	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	RecordingLooper looper;
	std::unique_ptr<ServerDatabase> database;
	ref<ChartManager> charts;
	std::unique_ptr<ChartValuesTable> table;

private:
	zt::ThinRunner* previous_;
};

TEST_F(HistoryTableTest, QueryAnswersTheSourcesOlderRowsNewestFirst)
{
	charts->add(7, T, 1.5);  // the first value of a source writes a gap at T - 1
	charts->add(7, T + 10, 2);
	charts->add(8, T + 15, 9);
	charts->add(7, T + 20, 3);
	ASSERT_TRUE(commit());

	looper.sent.clear();
	looper.dispatch(chartRequest(zt::CMD_GETALL, "bySourceID", {7, T + 20}, kChartClient));
	EXPECT_TRUE(looper.sent.empty());  // answered when the select worker is done
	EXPECT_EQ(table->runningQueryCount(), 1u);
	ASSERT_TRUE(queriesDone());
	ASSERT_EQ(looper.sent.size(), 1u);
	const message& reply = looper.sent[0];
	EXPECT_EQ(reply.get<std::vector<uint32_t>>(zt::SYS_TO), kChartClient);
	EXPECT_EQ(reply.get<uint32_t>(HISTORY_COUNT), 3u);
	EXPECT_EQ(values(reply), (std::vector<Value>{at(7, T + 10, 2), at(7, T, 1.5), at(7, T - 1, kChartNoValue)}));

	looper.dispatch(chartRequest(zt::CMD_GETALL, "bySourceID", {9, T + 20}, kChartClient));
	ASSERT_TRUE(queriesDone());
	EXPECT_EQ(looper.sent.back().get<uint32_t>(HISTORY_COUNT), 0u);
	EXPECT_TRUE(looper.sent.back().get<zt::Raw>(HISTORY_DATA).bytes.empty());
}

TEST_F(HistoryTableTest, InvalidKeysAndUnknownSubscriptionsAreRefused)
{
	struct Case {
		uint32_t command;
		std::string query;
		std::vector<uint64_t> args;
		std::string text;
	};
	// The refusal names the queries there are, with their arguments.
	const std::string invalid =
		"invalid query type (key 0x1003f6 one of: bySourceID(sourceID, time); key 0x1003f7 the arguments as u64[])";
	const Case cases[] = {
		{zt::CMD_GETALL, "bySourceID", {7, T, 1}, invalid},
		{zt::CMD_GETALL, "bySourceID", {7}, invalid},
		{zt::CMD_GETALL, "byDevice", {7, T}, invalid},
		{zt::CMD_GETALL, "", {}, invalid},
		{zt::CMD_SUBSCRIBE, "bySourceID", {}, invalid},
		{zt::CMD_UNSUBSCRIBE, "nothing", {7, T}, invalid},
		{zt::CMD_UNSUBSCRIBE, "bySourceID", {7, T}, "unknown subscription"},
	};
	for (const Case& c : cases) {
		looper.sent.clear();
		looper.dispatch(chartRequest(c.command, c.query, c.args, kChartClient));
		ASSERT_EQ(looper.sent.size(), 1u) << c.query << " " << c.args.size();
		EXPECT_EQ(zt::getErrorText(looper.sent[0]), c.text) << c.query << " " << c.args.size();
	}
	EXPECT_EQ(table->runningQueryCount(), 0u);
	EXPECT_EQ(table->subscriptionCount(), 0u);
}

TEST_F(HistoryTableTest, SubscribersGetTheirSourcesRowsUntilTheyUnsubscribe)
{
	// The upper half of the source argument is not looked at by the filter.
	const std::vector<uint64_t> key{(uint64_t{5} << 32) | 7, T};
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", key, kChartClient));
	// Subscribed again: answered again, and still one subscription.
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", key, kChartClient));
	EXPECT_EQ(table->subscribers("bySourceID", key), (std::vector<zt::Path>{kChartClient}));
	ASSERT_EQ(looper.sent.size(), 2u);
	EXPECT_FALSE(zt::getError(looper.sent[0]));
	EXPECT_FALSE(zt::getError(looper.sent[1]));

	looper.sent.clear();
	charts->add(8, T, 4);  // another source: nobody told
	EXPECT_TRUE(looper.sent.empty());
	charts->add(7, T, 6);  // gap row and value row
	ASSERT_EQ(looper.sent.size(), 2u);
	for (const message& m : looper.sent) {
		EXPECT_EQ(m.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
		EXPECT_EQ(m.get<std::vector<uint32_t>>(zt::SYS_TO), kChartClient);
	}
	EXPECT_EQ(values(looper.sent[1]), (std::vector<Value>{at(7, T, 6)}));

	looper.sent.clear();
	looper.dispatch(chartRequest(zt::CMD_UNSUBSCRIBE, "bySourceID", key, kChartClient));
	ASSERT_EQ(looper.sent.size(), 1u);
	EXPECT_FALSE(zt::getError(looper.sent[0]));
	EXPECT_EQ(table->subscriptionCount(), 0u);
	looper.sent.clear();
	charts->add(7, T + 1, 7);
	EXPECT_TRUE(looper.sent.empty());
}

// One connection holds at most the bound of subscriptions on a table, by
// new keys and new paths alike; past it refused with the bound, while other
// connections subscribe on; an unsubscribe or its leaving frees its share.
TEST_F(HistoryTableTest, OneConnectionHoldsAtMostTheBoundOfSubscriptions)
{
	const uint32_t connection = kChartClient[0];
	auto subscribe = [&](uint32_t n, const zt::Path& from) {
		looper.sent.clear();
		looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T + n}, from));
		return looper.sent.empty() ? std::string("no reply") : zt::getErrorText(looper.sent.front());
	};
	const uint32_t bound = uint32_t(zt::kMaxSubscriberPathsPerConnection);
	for (uint32_t n = 0; n < bound; n++)
		ASSERT_EQ(subscribe(n, n % 2 ? zt::Path{connection, n} : zt::Path{connection}), "") << n;
	EXPECT_EQ(subscribe(bound, {connection, 9999}), zt::tooManySubscriberPathsText());
	EXPECT_EQ(subscribe(0, {connection, 9999}), zt::tooManySubscriberPathsText()) << "a new path under a held key";
	EXPECT_EQ(subscribe(0, {connection}), "") << "a subscription held already";
	EXPECT_EQ(subscribe(bound, kOther), "");
	EXPECT_EQ(table->subscriptionCount(), size_t(bound) + 1);

	looper.dispatch(chartRequest(zt::CMD_UNSUBSCRIBE, "bySourceID", {7, T + 1}, {connection, 1}));
	EXPECT_EQ(subscribe(bound, {connection, 9999}), "");
	EXPECT_EQ(subscribe(bound + 1, {connection, 9999}), zt::tooManySubscriberPathsText());

	message notice;
	notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
	notice.insert_vector(zt::SYS_SOURCE, zt::Path{zt::BUS_BROKER});
	notice.insert_vector(zt::SYS_TO, zt::Path{});
	notice.insert_vector(zt::BUS_DEPARTED, zt::Path{connection});
	looper.dispatch(notice);
	EXPECT_EQ(table->subscriptionCount(), 1u);
	EXPECT_EQ(table->subscribers("bySourceID", {7, T + bound}), (std::vector<zt::Path>{kOther}));
	for (uint32_t n = 0; n < bound; n++)
		ASSERT_EQ(subscribe(n, {connection, n}), "") << n;
}

TEST_F(HistoryTableTest, LateSubscriberGetsUncommittedRowsWithTheirOwnValues)
{
	charts->add(7, T, 1);
	charts->add(8, T, 2);
	charts->add(7, T + 10, 3);  // the manager reuses its row object
	looper.sent.clear();
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T + 100}, kChartClient));
	std::vector<message> got = looper.to(kChartClient);
	ASSERT_EQ(got.size(), 4u);
	EXPECT_FALSE(got[0].has(HISTORY_DATA));  // the subscription's empty reply comes first
	std::vector<Value> replayed;
	for (size_t i = 1; i < got.size(); ++i) {
		EXPECT_EQ(got[i].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
		for (const Value& v : values(got[i]))
			replayed.push_back(v);
	}
	EXPECT_EQ(replayed, (std::vector<Value>{at(7, T - 1, kChartNoValue), at(7, T, 1), at(7, T + 10, 3)}));

	// Once committed, the query has them and nothing is replayed.
	ASSERT_TRUE(commit());
	EXPECT_EQ(table->pendingBucketCount(), 0u);
	looper.sent.clear();
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T + 100}, kOther));
	EXPECT_EQ(looper.sent.size(), 1u);
}

// A row written after a commit was queued goes into the next commit; the
// completion of the first must not drop it from the replay.
TEST_F(HistoryTableTest, RowsWrittenWhileACommitIsInFlightAreStillReplayed)
{
	charts->add(7, T, 1);
	database->commitTick();  // queued; its completion runs only on the next runner step
	charts->add(7, T + 10, 2);
	ASSERT_TRUE(runUntil([&] { return database->completedCommits() >= 1; }));
	EXPECT_EQ(table->pendingBucketCount(), 1u);

	looper.sent.clear();
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T + 100}, kChartClient));
	ASSERT_EQ(looper.sent.size(), 2u);
	EXPECT_EQ(values(looper.sent[1]), (std::vector<Value>{at(7, T + 10, 2)}));

	ASSERT_TRUE(commit());
	EXPECT_EQ(table->pendingBucketCount(), 0u);
}

TEST_F(HistoryTableTest, BulkChangeTellsEverySubscriberOnceAfterTheNextCommit)
{
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T}, kChartClient));
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {8, T}, kOther));
	charts->registerSource(9, {});
	charts->add(9, T, 1);  // something for the commit to carry
	table->markChanged();
	looper.sent.clear();
	ASSERT_TRUE(commit());
	for (const zt::Path& path : {kChartClient, kOther}) {
		std::vector<message> got = looper.to(path);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
	}
	EXPECT_FALSE(table->changed());
	looper.sent.clear();
	charts->add(9, T + 1, 1);
	ASSERT_TRUE(commit());
	EXPECT_TRUE(looper.sent.empty());
}

// A bulk change written while an earlier commit is in flight is carried by
// the next one: the reload must wait for that, or the client's new query
// would still see the old rows and nobody would tell it again.
TEST_F(HistoryTableTest, ReloadWaitsForTheCommitThatCarriesTheChange)
{
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T}, kChartClient));
	charts->add(7, T, 1);
	database->commitTick();   // in flight
	charts->removeSource(8);  // a bulk delete in the open transaction
	table->markChanged();
	looper.sent.clear();
	ASSERT_TRUE(runUntil([&] { return database->completedCommits() >= 1; }));
	EXPECT_TRUE(looper.to(kChartClient).empty());
	EXPECT_TRUE(table->changed());

	ASSERT_TRUE(commit());
	std::vector<message> got = looper.to(kChartClient);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
	EXPECT_FALSE(table->changed());
}

// Removing a source deletes its rows from every period's table: the
// subscribers of each table (fed by the chart manager as the server wires
// them) reload once the delete is committed.
TEST_F(HistoryTableTest, RemovedSourceMakesEveryPeriodsSubscribersReload)
{
	looper.removeHandler(kHandler);
	HistoryTables tables(*database);
	tables.prepareQueries();
	tables.attachCharts(*charts);
	tables.registerOn(looper);
	for (uint32_t period = 0; period < kChartPeriodCount; ++period)
		looper.dispatch(
			chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {8, T}, kChartClient, HistoryTables::chartHandler(period)));
	charts->add(8, T, 1);
	ASSERT_TRUE(commit());
	looper.sent.clear();

	charts->removeSource(8);
	ASSERT_TRUE(commit());
	std::vector<message> got = looper.to(kChartClient);
	ASSERT_EQ(got.size(), kChartPeriodCount);
	for (const message& m : got)
		EXPECT_EQ(m.get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
	looper.removeHandler(HANDLER_OUTAGES);
	for (uint32_t period = 0; period < kChartPeriodCount; ++period)
		looper.removeHandler(HistoryTables::chartHandler(period));
}

TEST_F(HistoryTableTest, DisconnectedPeerLeavesNoSubscriptionOrQueryBehind)
{
	charts->add(7, T, 1);
	ASSERT_TRUE(commit());
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T}, kChartClient));
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {7, T}, kOther));
	looper.dispatch(chartRequest(zt::CMD_SUBSCRIBE, "bySourceID", {8, T}, kChartClient));
	looper.dispatch(chartRequest(zt::CMD_GETALL, "bySourceID", {7, T + 1}, kChartClient));
	looper.dispatch(chartRequest(zt::CMD_GETALL, "bySourceID", {7, T + 1}, kOther));
	ASSERT_EQ(table->runningQueryCount(), 2u);

	auto disconnect = [&](const zt::Path& peer) {
		message notice;
		notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
		notice.insert_vector(zt::SYS_SOURCE, zt::Path{zt::BUS_BROKER});
		notice.insert_vector(zt::SYS_TO, zt::Path{});
		notice.insert_vector(zt::BUS_DEPARTED, peer);
		looper.dispatch(notice);
	};
	disconnect({kChartClient[0], kChartClient[1], 4});  // longer than the subscriber's path: no match
	EXPECT_EQ(table->subscriptionCount(), 2u);
	EXPECT_EQ(table->runningQueryCount(), 2u);

	disconnect({kChartClient[0]});
	EXPECT_EQ(table->subscriptionCount(), 1u);
	EXPECT_EQ(table->subscribers("bySourceID", {7, T}), (std::vector<zt::Path>{kOther}));
	EXPECT_EQ(table->runningQueryCount(), 1u);

	looper.sent.clear();
	ASSERT_TRUE(queriesDone());
	EXPECT_TRUE(looper.to(kChartClient).empty());
	ASSERT_EQ(looper.to(kOther).size(), 1u);
	EXPECT_EQ(looper.to(kOther)[0].get<uint32_t>(HISTORY_COUNT), 2u);
}

TEST_F(HistoryTableTest, TableDestroyedWhileItsQueryRunsAnswersNothing)
{
	looper.dispatch(chartRequest(zt::CMD_GETALL, "bySourceID", {7, T}, kChartClient));
	looper.removeHandler(kHandler);
	table.reset();
	looper.sent.clear();
	ASSERT_TRUE(runUntil([&] { return database->selectThread()->pendingCount() == 0; }));
	charts->add(7, T, 1);
	ASSERT_TRUE(commit());  // the commit hook finds no table
	EXPECT_TRUE(looper.sent.empty());
}

}  // namespace
