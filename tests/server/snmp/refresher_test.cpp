// The SNMP refresher against a fake agent: what a table walk costs, what it
// makes of the rows (holes, columns that end early, a sparse first column),
// how it asks an agent that refuses large requests, when it is served without
// traffic, and how passes end when the agent or the bus fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/courier/lstream.h"
#include "tests/server/snmp/refresher_fixture.h"

namespace {

using snmptest::addressVarbind;
using snmptest::kArpTable;
using snmptest::kDevice;
using snmptest::kIpTable;
using snmptest::limitsWith;
using snmptest::numberVarbind;
using snmptest::Oid;
using snmptest::RefresherTest;
using snmptest::operator+;

// A walk of the rows of hosts 1, 2 and 7 of an agent that lacks some of
// their objects, or refuses requests of many varbinds: its requests and the
// rows it makes ("host: ifIndex, MAC's last byte, address, type"; "-" unset).
struct WalkCase {
	const char* name;
	std::vector<std::pair<uint32_t, uint32_t>> lacking;  // (column, host)
	bool tableEndsView;                                  // nothing after the table
	size_t maxVarbinds;
	int getNexts;
	int gets;
	std::vector<std::string> rows;
	bool versionOne = false;  // a get naming a missing object fails as a whole
};

const std::string kRow1 = "1: 1, 1, 10.0.0.1, 3", kRow2 = "2: 1, 2, 10.0.0.2, 3", kRow7 = "7: 2, 7, 10.0.0.7, 3";

const WalkCase kWalkCases[] = {
	// One get-next per row and one that leaves the first column.
	{"WholeRows", {}, false, SIZE_MAX, 4, 0, {kRow1, kRow2, kRow7}},
	{"AHoleInAColumn", {{3, 2}}, false, SIZE_MAX, 4, 0, {kRow1, "2: 1, 2, -, 3", kRow7}},
	{"AColumnEndingBeforeTheTable", {{4, 2}, {4, 7}}, false, SIZE_MAX, 4, 0,
		{kRow1, "2: 1, 2, 10.0.0.2, -", "7: 2, 7, 10.0.0.7, -"}},
	// Rows the first column lacks are not met; the next row's further
	// columns then answer with those rows' objects, and are asked in a get.
	{"ASparseFirstColumn", {{1, 2}}, false, SIZE_MAX, 3, 1, {kRow1, kRow7}},
	{"AFirstRowOnlyLaterColumnsHave", {{1, 1}}, false, SIZE_MAX, 3, 1, {kRow2, kRow7}},
	{"ASparseFirstColumnAndAHole", {{1, 2}, {3, 7}}, false, SIZE_MAX, 3, 1, {kRow1, "7: 2, 7, -, 3"}},
	// After the last row every column runs past the agent's last object:
	// the first column alone is asked again.
	{"ATableThatEndsTheAgentsView", {}, true, SIZE_MAX, 5, 0, {kRow1, kRow2, kRow7}},
	// A refused get-next of a row's columns: a get-next of the first column
	// and a get of the three further columns a row, for the rest of the pass.
	{"AnAgentRefusingAGetNextOfFourOids", {}, false, 3, 5, 3, {kRow1, kRow2, kRow7}},
	// A refused get of three columns too: a get per column.
	{"AnAgentRefusingTwoOids", {}, false, 1, 5, 10, {kRow1, kRow2, kRow7}},
	// A version 1 agent: a get-next steps over a hole as in version 2c, but
	// a get that names a column the row lacks fails; that row's columns are
	// then asked one at a time, and the one that fails stays unset.
	{"VersionOneWithAHole", {{3, 2}}, false, SIZE_MAX, 4, 0, {kRow1, "2: 1, 2, -, 3", kRow7}, true},
	{"VersionOneWithASparseFirstColumnAndAHole", {{1, 2}, {3, 7}}, false, SIZE_MAX, 3, 4, {kRow1, "7: 2, 7, -, 3"},
		true},
};

class RefresherWalkTest : public RefresherTest, public ::testing::WithParamInterface<WalkCase> {
protected:
	static std::string rowText(const SnmpArp& row)
	{
		auto number = [](uint32_t value, uint32_t unset) { return value == unset ? "-" : std::to_string(value); };
		std::string mac = row.physAddress.empty() ? "-" : std::to_string(uint8_t(row.physAddress.back()));
		std::string address = "-";
		if (row.address != 0) {
			uint32_t host = ntohl(row.address);
			address = std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 255) + "." +
				std::to_string((host >> 8) & 255) + "." + std::to_string(host & 255);
		}
		return std::to_string(row.oid.back()) + ": " + number(row.ifIndex, BADID) + ", " + mac + ", " + address + ", " +
			number(row.type, 0);
	}
};

TEST_P(RefresherWalkTest, RequestsAndRows)
{
	const WalkCase& c = GetParam();
	putArpRow(1, 1);
	putArpRow(1, 2);
	putArpRow(2, 7);
	for (auto [column, host] : c.lacking)
		agent.objects.erase(kArpTable + Oid{column, host == 7 ? 2u : 1u, 10, 0, 0, host});
	if (!c.tableEndsView)
		putNextTable();
	agent.maxVarbinds = c.maxVarbinds;
	agent.versionOne = c.versionOne;
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(agent.getNexts, c.getNexts);
	EXPECT_EQ(agent.gets, c.gets);
	std::vector<std::string> rows;
	for (SnmpArp* row : arpRows())
		rows.push_back(rowText(*row));
	EXPECT_EQ(rows, c.rows);
	EXPECT_EQ(passes, std::vector<size_t>{c.rows.size()});
}

INSTANTIATE_TEST_SUITE_P(Agents, RefresherWalkTest, ::testing::ValuesIn(kWalkCases),
	[](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(RefresherTest, EachGetNextAsksTheNextRowWithAllItsColumns)
{
	putArpRow(1, 1);
	putArpRow(2, 7);
	putNextTable();
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	auto oidsOf = [&](size_t request) {
		std::vector<Oid> oids;
		for (const zt::message& v : agent.requests.at(request).get<std::vector<zt::message>>(talmord::kSnmpVarbinds))
			oids.push_back(v.get<Oid>(talmord::kVarOid));
		return oids;
	};
	ASSERT_EQ(agent.requests.size(), 3u);
	EXPECT_EQ(oidsOf(0),
		(std::vector<Oid>{kArpTable, kArpTable + Oid{1}, kArpTable + Oid{2}, kArpTable + Oid{3}, kArpTable + Oid{4}}))
		<< "before the first row every column from its start";
	const Oid row1 = {1, 10, 0, 0, 1};
	EXPECT_EQ(oidsOf(1),
		(std::vector<Oid>{kArpTable + Oid{1} + row1, kArpTable + Oid{2} + row1, kArpTable + Oid{3} + row1,
			kArpTable + Oid{4} + row1}));
	std::vector<SnmpArp*> rows = arpRows();
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[1]->oid, (Oid{2, 10, 0, 0, 7}));
	EXPECT_EQ(rows[1]->addr, kDevice);
	EXPECT_EQ(rows[1]->agentID, 0u);
	EXPECT_NE(rows[1]->updateTime, 0u);
}

TEST_F(RefresherTest, RequestsCarryTheProfileAndABackstopTimeOut)
{
	putArpRow(1, 1);
	ref<RefObject> waiting = ask();
	ASSERT_EQ(agent.requests.size(), 1u);
	const zt::message& first = agent.requests[0];
	EXPECT_EQ(first.get<std::vector<uint32_t>>(zt::SYS_TO), std::vector<uint32_t>{34});
	EXPECT_EQ(first.get<uint32_t>(zt::SYS_COMMAND), 2u);
	EXPECT_TRUE(first.get<bool>(talmord::kSnmpGetNext));
	EXPECT_EQ(first.get<zt::Be32>(talmord::kSnmpAddress).value, kDevice);
	EXPECT_EQ(first.get<std::string>(talmord::kSnmpCommunity), "walker");
	EXPECT_EQ(first.get<uint32_t>(talmord::kSnmpVersion), 1u);
	EXPECT_EQ(first.get<uint32_t>(talmord::kSnmpTries), 2u);
	EXPECT_EQ(first.get<uint32_t>(talmord::kSnmpTryTimeout), 1500u);
	// Two tries of 1.5 s, and 2 s for the way there and back.
	EXPECT_EQ(agent.timeouts[0], 5000u);
}

TEST_F(RefresherTest, AFreshResultIsServedWithoutTraffic)
{
	putArpRow(1, 1);
	putNextTable();
	ref<RefObject> first = ask();
	ASSERT_TRUE(agent.deliverAll());
	agent.resetCounts();
	clock.advance(59000);
	EXPECT_EQ(ask(), nullptr) << "served at once, nothing to hold";
	EXPECT_EQ(passes, (std::vector<size_t>{1, 1}));
	EXPECT_EQ(agent.requests.size(), 0u);

	clock.advance(2000);
	ref<RefObject> again = ask();
	EXPECT_EQ(agent.requests.size(), 1u) << "60 s after the pass the table is walked again";
}

TEST_F(RefresherTest, ARequestDuringAPassJoinsIt)
{
	putArpRow(1, 1);
	putNextTable();
	ref<RefObject> first = ask();
	ref<RefObject> second = ask();
	ref<RefObject> third = ask();
	third = nullptr;  // withdrawn
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(agent.getNexts, 2) << "one walk: the row, then the end of the table";
	EXPECT_EQ(passes, (std::vector<size_t>{1, 1}));
}

TEST_F(RefresherTest, RowsThatVanishLeaveTheMapAndKnownRowsKeepTheirIds)
{
	putArpRow(1, 1);
	putArpRow(1, 2);
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	std::vector<SnmpArp*> before = arpRows();
	ASSERT_EQ(before.size(), 2u);
	uint32_t keptId = before[1]->id;

	removeArpRow(1, 1);
	clock.advance(61000);
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	std::vector<SnmpArp*> after = arpRows();
	ASSERT_EQ(after.size(), 1u);
	EXPECT_EQ(after[0]->id, keptId);
}

TEST_F(RefresherTest, TheEndOfTheAgentsViewEndsThePass)
{
	// The table is the last thing the agent shows: the get-next after its
	// last row is answered "no such oid" with no varbind at all.
	putArpRow(1, 1);
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(passes, std::vector<size_t>{1});
	EXPECT_EQ(arpRows().size(), 1u);

	// An agent with nothing to show at all.
	agent.objects.clear();
	clock.advance(61000);
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(passes, (std::vector<size_t>{1, 0}));
	EXPECT_TRUE(arpRows().empty());
}

TEST_F(RefresherTest, ALostReplyEndsThePassAtTheBackstop)
{
	putArpRow(1, 1);
	agent.silent = true;
	ref<RefObject> waiting = ask();
	clock.advance(4999);
	EXPECT_TRUE(passes.empty());
	clock.advance(1);
	EXPECT_EQ(passes, std::vector<size_t>{0});
	// The entry is idle again: the next request walks (once its age allows).
	agent.silent = false;
	clock.advance(61000);
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(passes, (std::vector<size_t>{0, 1}));
}

// An agent that stops answering partway through a walk has not lost the
// rows the walk did not reach: they stay, ids and all, with a warning; the
// next pass that reaches the table's end still removes the rows gone.
TEST_F(RefresherTest, AWalkCutShortByATimeOutKeepsTheRowsItDidNotReach)
{
	zt::LogCapture log;
	for (uint32_t host = 1; host <= 5; host++)
		putArpRow(1, host);
	putNextTable();
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	std::vector<uint32_t> ids;
	for (SnmpArp* row : arpRows())
		ids.push_back(row->id);
	ASSERT_EQ(ids.size(), 5u);

	clock.advance(61000);
	waiting = ask();
	EXPECT_FALSE(agent.deliverAll(2)) << "two rows answered, the third asked";
	clock.advance(5000);  // the backstop
	EXPECT_EQ(passes, (std::vector<size_t>{5, 2}));
	std::vector<uint32_t> kept;
	for (SnmpArp* row : arpRows())
		kept.push_back(row->id);
	EXPECT_EQ(kept, ids);
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{snmpWalkTimedOutText(0, kDevice, "Snmp Arp table 1.3.6.1.2.1.4.22.1", 2, 3)});
	EXPECT_NE(refresher.knownRow(*arps, 0, kDevice, {1, 10, 0, 0, 5}), nullptr);

	// The device really shrank: answered to its end, the rows gone leave.
	removeArpRow(1, 2);
	removeArpRow(1, 5);
	clock.advance(61000);
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	std::vector<uint32_t> left;
	for (SnmpArp* row : arpRows())
		left.push_back(row->id);
	EXPECT_EQ(left, (std::vector<uint32_t>{ids[0], ids[2], ids[3]}));
	EXPECT_EQ(refresher.knownRow(*arps, 0, kDevice, {1, 10, 0, 0, 5}), nullptr);
	EXPECT_EQ(refresher.deviceRows(0, kDevice), 3u);
}

TEST_F(RefresherTest, ANewSessionAdoptsTheRowsOfAnExpiredOne)
{
	putArpRow(1, 1);
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	uint32_t id = arpRows().at(0)->id;
	clock.advance(SnmpRefresher::kSessionIdleMs);
	EXPECT_TRUE(arps->deviceTables().empty()) << "an hour without a request ends the session";
	EXPECT_EQ(arpRows().size(), 1u) << "its rows stay in the map";

	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	ASSERT_EQ(arpRows().size(), 1u) << "no twin beside the old row";
	EXPECT_EQ(arpRows()[0]->id, id);
	EXPECT_NE(refresher.knownRow(*arps, 0, kDevice, {1, 10, 0, 0, 1}), nullptr);
}

// A device that answers no SNMP (or has an empty table) leaves nothing in
// the refresher once its pass is over: its session ends at the next turn,
// not an hour later, and a new request walks again. A session that met rows
// keeps them for its hour.
TEST_F(RefresherTest, ASessionThatMetNoRowEndsOnceItsPassIsOver)
{
	agent.silent = true;
	ref<RefObject> waiting = ask();
	clock.advance(5000);  // the backstop
	ASSERT_EQ(passes, std::vector<size_t>{0});
	clock.advance(1);
	EXPECT_TRUE(arps->deviceTables().empty()) << "the silent device's session ended";

	agent.silent = false;
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	clock.advance(1);
	EXPECT_EQ(passes, (std::vector<size_t>{0, 0}));
	EXPECT_TRUE(arps->deviceTables().empty()) << "an empty table's session ended";

	putArpRow(1, 1);
	putNextTable();
	waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	clock.advance(1);
	EXPECT_EQ(arps->deviceTables().size(), 1u) << "a session with rows keeps its hour";
	agent.resetCounts();
	EXPECT_EQ(ask(), nullptr) << "and serves its fresh result";
	EXPECT_EQ(agent.requests.size(), 0u);
}

// Each session ends an hour after its own last request, whichever others
// are asked meanwhile; all of them together hold one timer of the main
// loop, not one each, and none once the last has gone.
TEST_F(RefresherTest, SessionsEndAnHourAfterTheirLastRequestOnOneTimer)
{
	putArpRow(1, 1);
	putNextTable();
	constexpr uint32_t kDevices = 40;
	const uint64_t half = SnmpRefresher::kSessionIdleMs / 2;
	auto askDevices = [&](uint32_t count) {
		for (uint32_t n = 1; n <= count; n++)
			(void)refresher.request(*arps, 0, htonl(0x7f000000 + n), BADID, nullptr);
		return agent.deliverAll();
	};
	const size_t before = looper.armedTimers();
	ASSERT_TRUE(askDevices(kDevices));
	ASSERT_EQ(arps->deviceTables().size(), kDevices);
	EXPECT_EQ(looper.armedTimers(), before + 1);

	clock.advance(half);
	ASSERT_TRUE(askDevices(kDevices / 2));
	clock.advance(half);
	EXPECT_EQ(arps->deviceTables().size(), kDevices / 2) << "the sessions not asked again ended";
	EXPECT_EQ(looper.armedTimers(), before + 1);
	clock.advance(half - 1);
	EXPECT_EQ(arps->deviceTables().size(), kDevices / 2) << "the others have a moment left";
	clock.advance(1);
	EXPECT_TRUE(arps->deviceTables().empty());
	EXPECT_EQ(looper.armedTimers(), before);
	EXPECT_EQ(arpRows().size(), kDevices) << "the rows stay in the map";
}

// A refresher that goes before the maps it served ends its sessions there
// (they would ask through it); the rows stay, and the map serves another.
TEST_F(RefresherTest, ARefresherThatGoesEndsItsSessionsInTheMaps)
{
	putArpRow(1, 1);
	putNextTable();
	{
		SnmpRefresher gone{agent, profiles};
		(void)gone.request(*arps, 0, kDevice, BADID, nullptr);
		ASSERT_TRUE(agent.deliverAll());
		ASSERT_EQ(arps->deviceTables().size(), 1u);
	}
	EXPECT_TRUE(arps->deviceTables().empty());
	EXPECT_EQ(arpRows().size(), 1u);
	ref<RefObject> waiting = ask(0);
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(passes, std::vector<size_t>{1});
	EXPECT_EQ(arpRows().size(), 1u) << "the new session took the row over";
}

TEST_F(RefresherTest, AnIndexEntryFetchesOneRowThenAllItsColumnsAtOnce)
{
	putArpRow(1, 1);
	putArpRow(1, 2);
	const Oid index = {1, 10, 0, 0, 2};
	auto fetch = [&] {
		return refresher.request(
			*arps, 0, kDevice, BADID, [this](const SnmpRefreshResult& r) { passes.push_back(r.rows.size()); }, index,
			0);
	};
	ref<RefObject> waiting = fetch();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(agent.gets, 2) << "the first column, then the three others at once";
	EXPECT_EQ(agent.getNexts, 0);
	ASSERT_EQ(arpRows().size(), 1u);
	EXPECT_EQ(arpRows()[0]->oid, index);

	agent.resetCounts();
	clock.advance(1000);
	waiting = fetch();
	ASSERT_TRUE(agent.deliverAll());
	ASSERT_EQ(agent.requests.size(), 1u);
	EXPECT_EQ(agent.requests[0].get<std::vector<zt::message>>(talmord::kSnmpVarbinds).size(), 4u);
	EXPECT_EQ(passes, (std::vector<size_t>{1, 1}));
}

TEST_F(RefresherTest, AnAgentThatRepeatsItselfCannotLoopTheWalk)
{
	// An agent whose get-next answers the same varbind for ever: the
	// second answer moves nothing and the pass ends.
	putArpRow(1, 1);
	agent.objects.erase(kArpTable + Oid{2, 1, 10, 0, 0, 1});
	agent.objects.erase(kArpTable + Oid{3, 1, 10, 0, 0, 1});
	agent.objects.erase(kArpTable + Oid{4, 1, 10, 0, 0, 1});
	ref<RefObject> waiting = ask();
	EXPECT_TRUE(agent.deliverAll(100));
	EXPECT_EQ(passes.size(), 1u);
}

TEST_F(RefresherTest, AGetNextThatDoesNotMoveOnEndsThePass)
{
	// The agent answers every get-next with the table's first object: the
	// walk would meet the first row for ever.
	putArpRow(1, 1);
	putArpRow(1, 2);
	agent.stuck = true;
	ref<RefObject> waiting = ask();
	EXPECT_TRUE(agent.deliverAll(100));
	EXPECT_EQ(passes, std::vector<size_t>{1});
	EXPECT_EQ(arpRows().size(), 1u);
}

// An agent that never ends its table, or sends too much: the walk stops at
// the first bound crossed, asks nothing more, keeps the rows before it (not
// the row it stopped in) and warns naming the device, the table and the bound.
struct RefresherBoundCase {
	const char* name;
	SnmpWalkLimits limits;
	size_t rows;
	std::string bound;
};

const RefresherBoundCase kRefresherBoundCases[] = {
	{"RowsPerTable", limitsWith(&SnmpWalkLimits::rowsPerTable, 3), 3, "3 rows per table"},
	{"RowsPerDevice", limitsWith(&SnmpWalkLimits::rowsPerDevice, 2), 2, "2 rows per device"},
	// A MAC is 6 bytes.
	{"BytesPerValue", limitsWith(&SnmpWalkLimits::bytesPerValue, 5), 0, "5 bytes per value"},
	// A row: an index of 5 components (20 bytes), values of 4, 6, 4 and 4
	// bytes; the third row's MAC crosses 100.
	{"BytesPerWalk", limitsWith(&SnmpWalkLimits::bytesPerWalk, 100), 2, "100 bytes per walk"},
	// What all tables keep together holds for one walk too. A kept row
	// counts its object (kSnmpRowBytes), its index and its values: 550 bytes.
	{"RowsOfAllTables", limitsWith(&SnmpWalkLimits::rowsOfAllTables, 2), 2, "2 rows of all tables"},
	{"BytesOfAllTables", limitsWith(&SnmpWalkLimits::bytesOfAllTables, 1110), 2, "1110 bytes of all tables"},
};

class RefresherBoundTest : public RefresherTest, public ::testing::WithParamInterface<RefresherBoundCase> {};

TEST_P(RefresherBoundTest, AWalkStopsAtTheBound)
{
	const RefresherBoundCase& c = GetParam();
	for (uint32_t host = 1; host <= 50; host++)
		putArpRow(1, host);
	putNextTable();
	refresher.setWalkLimits(c.limits);
	zt::LogCapture log;
	ref<RefObject> waiting = ask();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(arpRows().size(), c.rows);
	EXPECT_EQ(passes, std::vector<size_t>{c.rows});
	EXPECT_EQ(agent.getNexts, int(c.rows) + 1) << "one get-next a row, and the one that met the bound";
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{snmpWalkStoppedText(0, kDevice, "Snmp Arp table 1.3.6.1.2.1.4.22.1", c.bound)});
}

INSTANTIATE_TEST_SUITE_P(Bounds, RefresherBoundTest, ::testing::ValuesIn(kRefresherBoundCases),
	[](const ::testing::TestParamInfo<RefresherBoundCase>& info) { return std::string(info.param.name); });

// What a walk counts starts again with each pass: a table that fits its
// bounds is kept whole by every walk of it, not only by the first.
TEST_P(RefresherBoundTest, EveryWalkOfATableThatFitsItsBoundsKeepsItWhole)
{
	const RefresherBoundCase& c = GetParam();
	for (uint32_t host = 1; host <= c.rows; host++)
		putArpRow(1, host);
	putNextTable();
	refresher.setWalkLimits(c.limits);
	zt::LogCapture log;
	for (int walk = 0; walk < 3; walk++) {
		clock.advance(1000);
		ref<RefObject> waiting = ask(0);
		ASSERT_TRUE(agent.deliverAll());
	}
	EXPECT_EQ(passes, std::vector<size_t>(3, c.rows));
	EXPECT_EQ(arpRows().size(), c.rows);
	EXPECT_EQ(log.lines(zt::LogLevel::Warning), std::vector<std::string>{});
}

// The warning names the device as an operator reads it (the address that
// was walked, in its usual order, and the agent it was walked through), the
// table and the bound.
struct WarningCase {
	const char* name;
	uint32_t agentId;
	uint32_t address;  // host order
	const char* text;
};

const WarningCase kWarningCases[] = {
	{"TheHostsOwnAgent", 0, 0x7f000005,
		"SNMP walk of Snmp Arp table 1.3.6.1.2.1.4.22.1 at 127.0.0.5 stopped at its bound of 3 rows per table; "
		"what lies past it is not kept"},
	{"ThroughAnAgent", 7, 0x0a010203,
		"SNMP walk of Snmp Arp table 1.3.6.1.2.1.4.22.1 at 10.1.2.3 through agent 7 stopped at its bound of 3 rows "
		"per table; what lies past it is not kept"},
};

class RefresherWarningTest : public RefresherTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(RefresherWarningTest, AWalkStoppedAtABoundNamesTheDeviceTheTableAndTheBound)
{
	const WarningCase& c = GetParam();
	for (uint32_t host = 1; host <= 5; host++)
		putArpRow(1, host);
	refresher.setWalkLimits(limitsWith(&SnmpWalkLimits::rowsPerTable, 3));
	zt::LogCapture log;
	ref<RefObject> waiting = refresher.request(*arps, c.agentId, htonl(c.address), BADID, nullptr);
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(log.lines(zt::LogLevel::Warning), std::vector<std::string>{c.text});
}

INSTANTIATE_TEST_SUITE_P(Devices, RefresherWarningTest, ::testing::ValuesIn(kWarningCases),
	[](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST_F(RefresherTest, TheRowsOfADeviceCountOverItsTablesWhileTheyAreKept)
{
	for (uint32_t host = 1; host <= 3; host++) {
		putArpRow(1, host);
		Oid index = {10, 0, 0, host};
		agent.objects[kIpTable + Oid{1} + index] = addressVarbind(kIpTable + Oid{1} + index, 0x0a000000 | host);
		agent.objects[kIpTable + Oid{2} + index] = numberVarbind(kIpTable + Oid{2} + index, 2, 1);
	}
	putNextTable();
	ref<SnmpIps> ips{served(new SnmpIps)};
	auto askIps = [&] {
		return refresher.request(
			*ips, 0, kDevice, BADID, [](const SnmpRefreshResult&) {}, {}, 0);
	};
	ref<RefObject> arpWalk = ask();
	ASSERT_TRUE(agent.deliverAll());
	ASSERT_EQ(arpRows().size(), 3u);

	refresher.setWalkLimits(limitsWith(&SnmpWalkLimits::rowsPerDevice, 4));
	zt::LogCapture log;
	ref<RefObject> ipWalk = askIps();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(ips->size(), 1u) << "three ARP rows and one address make the device's four";
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{
			snmpWalkStoppedText(0, kDevice, "Snmp Ip table 1.3.6.1.2.1.4.20.1", "4 rows per device")});

	// ARP rows that leave the map no longer count.
	removeArpRow(1, 2);
	removeArpRow(1, 3);
	arpWalk = ask(0);
	ASSERT_TRUE(agent.deliverAll());
	ASSERT_EQ(arpRows().size(), 1u);
	ipWalk = askIps();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(ips->size(), 3u);
	EXPECT_EQ(log.lines(zt::LogLevel::Warning).size(), 1u);
}

TEST_F(RefresherTest, CommandThirtyWalksTheTableOfTheAskedDevice)
{
	putArpRow(1, 1);
	zt::message request;
	request.insert(SNMP_REFRESH_ADDRESS, zt::Be32{kDevice});
	refresher.handleRequest(*arps, request);
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(arpRows().size(), 1u);
	agent.resetCounts();
	refresher.handleRequest(*arps, request);
	EXPECT_EQ(agent.requests.size(), 0u) << "a repeat within 60 s sends nothing";
	zt::message noAddress;
	refresher.handleRequest(*arps, noAddress);
	EXPECT_EQ(agent.requests.size(), 0u);
}

}  // namespace
