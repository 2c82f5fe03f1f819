// The history handlers on the bus, with the database behind them: outage and
// chart value queries answered with big-endian packed rows (through ztc, as a
// script would), a subscriber joining mid-period getting the uncommitted rows
// replayed after its subscription's reply, then live rows, the clear command's
// rights and the reload it causes, and clean-up when a client goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/history/history_table.h"
#include "server/outage/outages.h"
#include "tests/bus/ztc_run.h"
#include "tests/server/history/history_test_support.h"
#include "tests/server/integration/history_bus_diag.h"
#include "tests/support/hex.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::BusPeer;
using wardex::test::eventually;
using wardex::test::hexNumber;
using wardex::test::runZtc;
using zt::message;
using namespace history_bus;

constexpr uint32_t T = 1700000000;
const BusPeer::Path kOutages{103, 18};
const BusPeer::Path kChartRaw{103, 69};
const BusPeer::Path kDiagnostics{103, kDiagnosticHandler};

using Outage = wardex::test::OutageFields;
using wardex::test::outagesIn;

// (time, value) of the chart values in a message.
std::vector<std::pair<uint32_t, double>> valuesIn(const message& m)
{
	std::vector<std::pair<uint32_t, double>> out;
	for (auto [key, value] : wardex::test::chartValuesIn(m))
		out.emplace_back(static_cast<uint32_t>(key), value);
	return out;
}

// The next history message for a client, skipping the broker's notices of
// other connections going away (every ztc run ends one).
std::optional<message> nextRow(BusPeer& peer, std::chrono::milliseconds wait = BusPeer::kDefaultWait)
{
	for (;;) {
		auto m = peer.receive(wait);
		if (!m || m->get<uint32_t>(zt::SYS_COMMAND) != zt::BUS_CMD_DISCONNECTED)
			return m;
	}
}
constexpr std::chrono::milliseconds kQuiet{200};

message queryBody(const std::string& name, std::vector<uint64_t> args)
{
	message m;
	m.insert(HISTORY_QUERY, name);
	m.insert_vector(HISTORY_ARGS, std::move(args));
	return m;
}

class HistoryBusTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		server = startProgram(HISTORY_BUS_BIN, {root().path() + "/data"}, 103);
		ASSERT_NE(server, nullptr);
		control = connectClient();
		ASSERT_NE(control, nullptr);
	}

	message diag(uint32_t command, std::initializer_list<std::pair<uint32_t, uint32_t>> fields = {})
	{
		message body;
		for (auto [key, value] : fields)
			body.insert(key, value);
		auto reply = control->call(kDiagnostics, command, body, std::chrono::seconds(10));
		EXPECT_TRUE(reply && !zt::getError(*reply)) << (reply ? reply->dump2() : control->error());
		return reply.value_or(message());
	}
	void down(uint32_t service, uint32_t device, uint32_t map, uint32_t time)
	{
		diag(DIAG_CMD_DOWN, {{KEY_SERVICE, service}, {KEY_DEVICE, device}, {KEY_MAP, map}, {KEY_TIME, time}});
	}
	void up(uint32_t service, uint32_t time) { diag(DIAG_CMD_UP, {{KEY_SERVICE, service}, {KEY_TIME, time}}); }
	void value(uint32_t source, uint32_t time, uint32_t v)
	{
		diag(DIAG_CMD_VALUE, {{KEY_SOURCE, source}, {KEY_TIME, time}, {KEY_VALUE, v}});
	}
	void commit() { diag(DIAG_CMD_COMMIT); }

	// A history query through ztc; the reply it printed.
	wardex::test::ZtcResult ztcQuery(const BusPeer::Path& path, const std::string& name, uint32_t first,
		uint64_t second)
	{
		std::string request = "{\"" + hexNumber(HISTORY_QUERY) + "\": {\"str\": \"" + name + "\"}, \"" +
			hexNumber(HISTORY_ARGS) + "\": {\"u64[]\": [" + std::to_string(first) + ", " + std::to_string(second) +
			"]}}";
		return runZtc({"call", zt::pathText(path), "--cmd", hexNumber(zt::CMD_GETALL), request});
	}

	wardex::test::Process* server = nullptr;
	std::unique_ptr<BusPeer> control;
};

TEST_F(HistoryBusTest, QueriesThroughZtcAnswerCommittedRows)
{
	down(10100, 10200, 10300, T);
	up(10100, T + 60);
	down(10101, 10200, 10300, T + 30);
	value(7, T, 5);
	value(7, T + 10, 6);
	commit();

	auto outages = ztcQuery(kOutages, "byDeviceIDAndTime", 10200, uint64_t{T + 100} << 32);
	ASSERT_EQ(outages.status, 0) << outages.out;
	EXPECT_EQ(outages.reply.get<uint32_t>(HISTORY_COUNT), 2u);
	EXPECT_EQ(outagesIn(outages.reply),
		(std::vector<Outage>{{10101, 10200, 10300, T + 30, 1, 0}, {10100, 10200, 10300, T, 0, 60}}));

	auto chart = ztcQuery(kChartRaw, "bySourceID", 7, T + 100);
	ASSERT_EQ(chart.status, 0) << chart.out;
	EXPECT_EQ(chart.reply.get<uint32_t>(HISTORY_COUNT), 3u);  // the gap before the first value, then two
	auto values = valuesIn(chart.reply);
	ASSERT_EQ(values.size(), 3u);
	EXPECT_EQ(values[0], (std::pair<uint32_t, double>{T + 10, 6}));
	EXPECT_EQ(values[1], (std::pair<uint32_t, double>{T, 5}));
	EXPECT_EQ(values[2].first, T - 1);

	auto invalid = ztcQuery(kOutages, "byNothing", 1, 2);
	EXPECT_EQ(invalid.status, 1);
	const std::string names = "invalid query type (key 0x1003f6 one of: byDeviceIDAndTime(deviceID, timeAndServiceID), "
							  "byMapIDAndTime(mapID, timeAndServiceID), byServiceIDAndTime(serviceID, time), "
							  "byTime(serviceID, time);";
	EXPECT_EQ(zt::getErrorText(invalid.reply).rfind(names, 0), 0u) << zt::getErrorText(invalid.reply);
}

// A client queries (committed rows) and subscribes: rows written since the
// last commit come right after the subscription's reply, so nothing falls
// between the two; later rows come as they are written.
TEST_F(HistoryBusTest, SubscriberJoiningMidPeriodGetsTheUncommittedRowsThenLiveOnes)
{
	down(10100, 10200, 10300, T);
	value(7, T, 1);
	commit();
	up(10100, T + 20);  // not committed yet
	value(7, T + 10, 2);
	value(8, T + 10, 3);  // another source

	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	auto reply = client->call(kOutages, zt::CMD_SUBSCRIBE, queryBody("byServiceIDAndTime", {10100, T + 100}));
	ASSERT_TRUE(reply) << client->error();
	EXPECT_FALSE(zt::getError(*reply));
	auto replayed = nextRow(*client);
	ASSERT_TRUE(replayed) << client->error();
	EXPECT_EQ(replayed->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_SETOBJ);
	EXPECT_EQ(outagesIn(*replayed), (std::vector<Outage>{{10100, 10200, 10300, T, 0, 20}}));

	reply = client->call(kChartRaw, zt::CMD_SUBSCRIBE, queryBody("bySourceID", {7, T + 100}));
	ASSERT_TRUE(reply && !zt::getError(*reply));
	replayed = nextRow(*client);
	ASSERT_TRUE(replayed) << client->error();
	EXPECT_EQ(replayed->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
	EXPECT_EQ(valuesIn(*replayed), (std::vector<std::pair<uint32_t, double>>{{T + 10, 2}}));
	EXPECT_FALSE(nextRow(*client, kQuiet));  // source 8 is not replayed

	value(8, T + 20, 4);
	value(7, T + 20, 5);
	auto live = nextRow(*client);
	ASSERT_TRUE(live) << client->error();
	EXPECT_EQ(valuesIn(*live), (std::vector<std::pair<uint32_t, double>>{{T + 20, 5}}));
	down(10100, 10200, 10300, T + 40);
	live = nextRow(*client);
	ASSERT_TRUE(live) << client->error();
	EXPECT_EQ(live->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
	EXPECT_EQ(outagesIn(*live), (std::vector<Outage>{{10100, 10200, 10300, T + 40, 1, 0}}));

	// Once committed, a new subscriber gets nothing replayed: its query has it all.
	commit();
	auto late = connectClient();
	ASSERT_NE(late, nullptr);
	reply = late->call(kChartRaw, zt::CMD_SUBSCRIBE, queryBody("bySourceID", {7, T + 100}));
	ASSERT_TRUE(reply && !zt::getError(*reply));
	EXPECT_FALSE(nextRow(*late, kQuiet));
}

TEST_F(HistoryBusTest, ClearingNeedsWriteRightsAndMakesSubscribersReload)
{
	down(10100, 10200, 10300, T);
	up(10100, T + 5);
	commit();
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	ASSERT_TRUE(client->call(kOutages, zt::CMD_SUBSCRIBE, queryBody("byTime", {0, T + 100})));

	std::string all = "{\"" + hexNumber(OUTAGES_CLEAR_SCOPE) + "\": {\"u32\": 3}}";
	auto refused = runZtc({"call", "103,18", "--cmd", "1", "--bits", "64", all});
	EXPECT_EQ(refused.status, 1) << refused.out;
	EXPECT_EQ(zt::getError(refused.reply), zt::ERR_NOT_PERMITTED);
	auto unknown = runZtc(
		{"call", "103,18", "--cmd", "1", "{\"" + hexNumber(OUTAGES_CLEAR_SCOPE) + "\": {\"u32\": 9}}"});
	EXPECT_EQ(unknown.status, 1) << unknown.out;
	EXPECT_EQ(zt::getError(unknown.reply), zt::ERR_BAD_ARGUMENT);

	auto cleared = runZtc({"call", "103,18", "--cmd", "1", all});
	ASSERT_EQ(cleared.status, 0) << cleared.out;
	EXPECT_FALSE(nextRow(*client, kQuiet));  // not before the commit
	commit();
	auto reload = nextRow(*client);
	ASSERT_TRUE(reload) << client->error();
	EXPECT_EQ(reload->get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);

	auto after = ztcQuery(kOutages, "byTime", 0, T + 100);
	ASSERT_EQ(after.status, 0) << after.out;
	EXPECT_EQ(after.reply.get<uint32_t>(HISTORY_COUNT), 0u);
}

// A client that goes away leaves no subscription behind, and a query it
// left running is answered to nobody; the tables go on serving others.
TEST_F(HistoryBusTest, ADepartedClientLeavesNothingBehind)
{
	for (uint32_t i = 0; i < 200; ++i)
		value(7, T + i, i);
	commit();
	{
		auto client = connectClient();
		ASSERT_NE(client, nullptr);
		ASSERT_TRUE(client->call(kOutages, zt::CMD_SUBSCRIBE, queryBody("byTime", {0, T})));
		ASSERT_TRUE(client->call(kOutages, zt::CMD_SUBSCRIBE, queryBody("byMapIDAndTime", {10300, 0})));
		ASSERT_TRUE(client->call(kChartRaw, zt::CMD_SUBSCRIBE, queryBody("bySourceID", {7, T})));
		message state = diag(DIAG_CMD_STATE);
		EXPECT_EQ(state.get<uint32_t>(KEY_OUTAGE_SUBSCRIPTIONS), 2u);
		EXPECT_EQ(state.get<uint32_t>(KEY_CHART_SUBSCRIPTIONS), 1u);
		// Queries sent and not waited for.
		for (int i = 0; i < 5; ++i) {
			message q = queryBody("bySourceID", {7, T + 1000});
			q.insert_vector(zt::SYS_TO, kChartRaw);
			q.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
			q.insert(zt::SYS_WANTS_REPLY, true);
			q.insert(zt::SYS_REQID, uint32_t(100 + i));
			ASSERT_TRUE(client->send(q));
		}
	}
	EXPECT_TRUE(eventually([&] {
		message state = diag(DIAG_CMD_STATE);
		return state.get<uint32_t>(KEY_OUTAGE_SUBSCRIPTIONS) == 0 &&
			state.get<uint32_t>(KEY_CHART_SUBSCRIPTIONS) == 0 && state.get<uint32_t>(KEY_CHART_QUERIES) == 0;
	}));
	auto chart = ztcQuery(kChartRaw, "bySourceID", 7, T + 1000);
	ASSERT_EQ(chart.status, 0) << chart.out;
	EXPECT_EQ(chart.reply.get<uint32_t>(HISTORY_COUNT), 201u);
	EXPECT_TRUE(server->running());
}

}  // namespace
