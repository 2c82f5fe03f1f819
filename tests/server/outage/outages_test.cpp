// The outage history on a real database file: rows opened on down and closed
// on up at the 10-second commit, the last stored outage looked up after a
// restart, clearing by scope, forgetting a service while its look-up is out,
// and a second open row with the same key in one batch.
#include <gtest/gtest.h>

#include <cstdio>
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
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/outage/outages.h"
#include "tests/server/history/history_test_support.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using wardex::test::T;
constexpr uint32_t kOutageService = 10100, kOutageDevice = 10200, kOutageMap = 10300;

struct Notice {
	uint32_t command;
	uint32_t serviceID, deviceID, mapID, time, status, duration;
	bool operator==(const Notice&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Notice& n)
{
	return os << (n.command == zt::CMD_ADDOBJ          ? "add"
						 : n.command == zt::CMD_SETOBJ ? "set"
													   : "?")
			  << " {" << n.serviceID << " " << n.deviceID << " " << n.mapID << " " << n.time << " " << n.status << " "
			  << n.duration << "}";
}

class OutagesTest : public testing::Test {
protected:
	OutagesTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~OutagesTest() override
	{
		outages.reset();
		database.reset();
		zt::setRunner(previous_);
	}

	void SetUp() override { open(root.path()); }

	// A (re)started server on dir: database, commit timer and the table.
	void open(const std::string& dir)
	{
		outages.reset();
		database.reset();
		dir_ = dir;
		commits_ = 0;
		mkdir(dir.c_str(), 0700);
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(dir));
		database->startCommitTimer();
		outages = std::make_unique<Outages>(*database);
		ASSERT_TRUE(outages->prepare());
		outages->setRowNotice([this](uint32_t command, const OutageRow& r) {
			notices.push_back({command, r.serviceID, r.deviceID, r.mapID, r.time, r.status, r.duration});
		});
	}
	void restart()
	{
		outages.reset();
		database->close();
		notices.clear();
		open(dir_);
	}

	bool runUntil(const std::function<bool()>& done) { return wardex::test::serveUntil(runner, done); }
	// Every find answer in.
	bool answered()
	{
		return runUntil([&] { return outages->waitingCount() == 0 && database->selectThread()->pendingCount() == 0; });
	}
	// The next 10-second commit, completed.
	bool commit()
	{
		clock.advance(kCommitPeriodMs);
		++commits_;
		return runUntil([&] { return database->completedCommits() >= commits_; });
	}
	// The next commit queued, its completion not heard of yet: the main
	// thread takes it at a later turn than the one whose timer queued it.
	// Its number, for completed().
	uint32_t queueCommit()
	{
		const uint32_t queued = database->openSequence();
		clock.advance(kCommitPeriodMs);
		EXPECT_TRUE(runUntil([&] { return database->openSequence() > queued; }));
		return ++commits_;
	}
	bool completed(uint32_t commit)
	{
		return runUntil([&] { return database->completedCommits() >= commit; });
	}
	std::string rows() const
	{
		return wardex::test::sqliteCli(dir_ + "/wardex.db",
			"SELECT timeAndServiceID = (time << 32) + serviceID, serviceID, deviceID, mapID, time, status, duration "
			"FROM outages ORDER BY timeAndServiceID;");
	}
	static std::string row(uint32_t service, uint32_t device, uint32_t map, uint32_t time, uint32_t status,
		uint32_t duration)
	{
		return "1|" + std::to_string(service) + "|" + std::to_string(device) + "|" + std::to_string(map) + "|" +
			std::to_string(time) + "|" + std::to_string(status) + "|" + std::to_string(duration) + "\n";
	}

	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	std::unique_ptr<ServerDatabase> database;
	std::unique_ptr<Outages> outages;
	std::vector<Notice> notices;

private:
	std::string dir_;
	uint32_t commits_ = 0;
	zt::ThinRunner* previous_;
};

// Clients read the packed outage as six big-endian 32-bit fields.
TEST(OutagePacker, FieldsAreBigEndianAndUnpackReadsThemBack)
{
	OutageRow in;
	in.serviceID = 1;
	in.deviceID = 0x01020304;
	in.mapID = kOutageNone;
	in.time = T;
	in.status = 1;
	in.duration = 6;
	uint8_t packed[kPackedOutageSize];
	EXPECT_EQ(packOutage(in, packed, kPackedOutageSize - 1), 0u);
	ASSERT_EQ(packOutage(in, packed, sizeof(packed)), kPackedOutageSize);
	const uint8_t wantHead[8] = {0, 0, 0, 1, 1, 2, 3, 4};
	EXPECT_EQ(std::memcmp(packed, wantHead, 8), 0);
	const uint8_t wantTail[4] = {0, 0, 0, 6};
	EXPECT_EQ(std::memcmp(packed + 20, wantTail, 4), 0);
	OutageRow out;
	EXPECT_FALSE(unpackOutage(packed, kPackedOutageSize - 1, out));
	ASSERT_TRUE(unpackOutage(packed, kPackedOutageSize, out));
	EXPECT_EQ(out.mapID, kOutageNone);
	EXPECT_EQ(out.time, T);
	EXPECT_EQ(out.duration, 6u);
}

TEST_F(OutagesTest, FirstFailureOpensARowAndRecoveryClosesIt)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	EXPECT_EQ(outages->waitingCount(), 1u);  // the last stored outage is asked for first
	EXPECT_TRUE(notices.empty());
	ASSERT_TRUE(answered());
	EXPECT_EQ(notices, (std::vector<Notice>{{zt::CMD_ADDOBJ, kOutageService, kOutageDevice, kOutageMap, T, 1, 0}}));
	EXPECT_FALSE(outages->changed());  // a single row: subscribers have its notice, no reload

	outages->serviceUp(kOutageService, T + 60);
	EXPECT_EQ(notices.back(), (Notice{zt::CMD_SETOBJ, kOutageService, kOutageDevice, kOutageMap, T, 0, 60}));
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T, 0, 60));
}

// Changes that arrive while the look-up is out are applied in order once it
// answers (the file holds no earlier outage of the service).
TEST_F(OutagesTest, ChangeSequencesGiveTheirRows)
{
	struct Change {
		uint32_t status, time;
	};
	struct Case {
		const char* name;
		std::vector<Change> changes;
		std::vector<std::pair<uint32_t, uint32_t>> rows;  // (time, duration); status 1 when duration is ~0
		size_t notices;
	};
	constexpr uint32_t kOpen = 0xffffffff;
	const Case cases[] = {
		{"two downs write one row", {{1, T}, {1, T + 5}}, {{T, kOpen}}, 1},
		{"up with nothing open writes nothing", {{0, T}, {0, T + 5}}, {}, 0},
		{"a second up is ignored", {{1, T}, {0, T + 30}, {0, T + 40}}, {{T, 30}}, 2},
		{"an older change is ignored", {{1, T + 100}, {0, T + 50}}, {{T + 100, kOpen}}, 1},
		{"two outages", {{1, T}, {0, T + 10}, {1, T + 20}, {0, T + 25}}, {{T, 10}, {T + 20, 5}}, 4},
	};
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		open(root.path() + "/case" + std::to_string(n++));
		notices.clear();
		for (const Change& ch : c.changes) {
			if (ch.status)
				outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, ch.time);
			else
				outages->serviceUp(kOutageService, ch.time);
		}
		ASSERT_TRUE(answered());
		EXPECT_EQ(notices.size(), c.notices);
		EXPECT_EQ(database->hasPendingWrites(), !c.rows.empty());
		if (database->hasPendingWrites()) {
			ASSERT_TRUE(commit());
		}
		std::string want;
		for (auto [time, duration] : c.rows)
			want += duration == kOpen ? row(kOutageService, kOutageDevice, kOutageMap, time, 1, 0)
									  : row(kOutageService, kOutageDevice, kOutageMap, time, 0, duration);
		EXPECT_EQ(rows(), want);
	}
}

// Down, up and down again within one second: the second open row has the key
// of the closed one and replaces it, and the batch around it still commits.
TEST_F(OutagesTest, ReopeningWithinTheSameSecondDoesNotFailTheBatch)
{
	database->writeRow(10050, "kept");
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	outages->serviceUp(kOutageService, T);
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(commit());
	EXPECT_EQ(database->configThread()->failure(), 0);
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T, 1, 0));
	EXPECT_EQ(wardex::test::sqliteCli(root.path() + "/wardex.db", "SELECT id FROM objs;"), "10050\n");
}

// The previous run left the service down; its first report after the restart
// is "up". The record knows no device yet: the row's device and map are taken
// so the close notice reaches the subscribers of that device and map.
TEST_F(OutagesTest, AnOutageLeftOpenIsClosedAfterARestart)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	ASSERT_TRUE(commit());
	restart();

	outages->serviceUp(kOutageService, T + 90);
	ASSERT_TRUE(answered());
	EXPECT_EQ(notices, (std::vector<Notice>{{zt::CMD_SETOBJ, kOutageService, kOutageDevice, kOutageMap, T, 0, 90}}));
	ASSERT_NE(outages->record(kOutageService), nullptr);
	EXPECT_EQ(outages->record(kOutageService)->deviceID, kOutageDevice);
	EXPECT_EQ(outages->record(kOutageService)->mapID, kOutageMap);
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T, 0, 90));
}

// Still down after the restart: the stored open row stands, no second one.
TEST_F(OutagesTest, AStillDownServiceKeepsItsRowAfterARestart)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	ASSERT_TRUE(commit());
	restart();

	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 30);
	ASSERT_TRUE(answered());
	EXPECT_TRUE(notices.empty());
	EXPECT_FALSE(database->hasPendingWrites());
	outages->serviceUp(kOutageService, T + 40);
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T, 0, 40));
}

TEST_F(OutagesTest, ClearingRemovesOnlyClosedOutagesOfItsScope)
{
	// Services 1 (device 21, map 31, closed), 2 (device 21, map 32, open),
	// 3 (device 22, map 31, closed).
	struct Case {
		uint32_t scope, id;
		std::vector<uint32_t> left;  // services whose rows remain
	};
	const Case cases[] = {
		{0, 1, {2, 3}},
		{0, 2, {1, 2, 3}},  // an open outage is never cleared
		{1, 21, {2, 3}},
		{2, 31, {2}},
		{3, 0, {2}},
	};
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE("scope " + std::to_string(c.scope) + " id " + std::to_string(c.id));
		open(root.path() + "/clear" + std::to_string(n++));
		outages->serviceDown(1, 21, 31, T);
		outages->serviceDown(2, 21, 32, T);
		outages->serviceDown(3, 22, 31, T);
		ASSERT_TRUE(answered());
		outages->serviceUp(1, T + 10);
		outages->serviceUp(3, T + 10);
		ASSERT_TRUE(commit());
		outages->takeChanged();

		zt::message request;
		request.insert(OUTAGES_CLEAR_SCOPE, c.scope);
		request.insert(OUTAGES_CLEAR_ID, c.id);
		zt::message reply = outages->clearCommand(request);
		EXPECT_FALSE(zt::isError(reply));
		EXPECT_TRUE(reply.empty());
		EXPECT_TRUE(outages->takeChanged());
		ASSERT_TRUE(commit());
		EXPECT_EQ(wardex::test::sqliteCli(root.path() + "/clear" + std::to_string(n - 1) + "/wardex.db",
					  "SELECT group_concat(serviceID, ' ') FROM (SELECT serviceID FROM outages ORDER BY serviceID);"),
			[&] {
				std::string s;
				for (uint32_t id : c.left)
					s += (s.empty() ? "" : " ") + std::to_string(id);
				return s + "\n";
			}());
	}
}

TEST_F(OutagesTest, AnUnknownClearScopeIsABadArgument)
{
	for (bool withScope : {true, false}) {
		SCOPED_TRACE(withScope);
		zt::message request;
		if (withScope)
			request.insert(OUTAGES_CLEAR_SCOPE, uint32_t(7));
		request.insert(OUTAGES_CLEAR_ID, kOutageService);
		zt::message reply = outages->clearCommand(request);
		EXPECT_EQ(zt::getError(reply), zt::ERR_BAD_ARGUMENT);
		EXPECT_FALSE(database->hasPendingWrites());
		EXPECT_FALSE(outages->changed());
	}
}

// Forgotten while its look-up is out: the record leaves the waiting list at
// once (a holder sees it forgotten), the late answer writes nothing, and the
// service's next outage is written without asking the file, whose old rows
// the not yet committed delete is about to remove.
TEST_F(OutagesTest, ForgettingAServiceUnlinksItsWaitingRecord)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	ASSERT_TRUE(commit());
	restart();

	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 10);
	ref<OpenOutage> held(outages->record(kOutageService));  // as a query layer would
	ASSERT_TRUE(held && held->waiting());
	outages->forgetService(kOutageService);
	EXPECT_EQ(outages->waitingCount(), 0u);
	EXPECT_EQ(outages->record(kOutageService), nullptr);
	EXPECT_TRUE(held->forgotten());
	EXPECT_FALSE(held->waiting());
	ASSERT_TRUE(runUntil([&] { return database->selectThread()->pendingCount() == 0; }));
	EXPECT_TRUE(notices.empty());

	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 20);
	EXPECT_EQ(outages->waitingCount(), 0u);
	EXPECT_EQ(notices,
		(std::vector<Notice>{{zt::CMD_ADDOBJ, kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0}}));
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0));

	outages->forgetService(kOutageService + 1);  // a service without a record: only the delete
	EXPECT_TRUE(outages->changed());
	ASSERT_TRUE(commit());
}

// A removed service is remembered only until the commit that deletes its
// rows completes: a server whose users remove services over the months holds
// nothing for them. A service of the same id (an undone removal) then asks
// the file, which no longer holds the old outage, and opens a fresh one.
TEST_F(OutagesTest, ARemovedServiceIsHeldOnlyUntilItsDeleteIsCommitted)
{
	constexpr uint32_t kRemoved = 200;
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	ASSERT_TRUE(commit());
	for (uint32_t i = 0; i < kRemoved; i++)
		outages->forgetService(kOutageService + i);
	EXPECT_EQ(outages->uncommittedForgets(), kRemoved);
	ASSERT_TRUE(commit());
	EXPECT_EQ(outages->uncommittedForgets(), 0u);
	EXPECT_EQ(rows(), "");

	notices.clear();
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 20);
	EXPECT_EQ(outages->waitingCount(), 1u) << "the file is asked again once the delete is committed";
	ASSERT_TRUE(answered());
	EXPECT_EQ(notices,
		(std::vector<Notice>{{zt::CMD_ADDOBJ, kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0}}));
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0));
}

// A removal made while an earlier commit is on its way to the disk is
// carried by the commit after it. Until that one completes, the file still
// holds the removed service's open outage: a service of the same id (an
// undone removal) that goes down meanwhile opens a fresh outage rather than
// taking the old one, about to be deleted, for its own.
TEST_F(OutagesTest, ARemovalIsHeldUntilTheCommitThatCarriesItNotTheOneBefore)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	ASSERT_TRUE(answered());
	ASSERT_TRUE(commit());
	outages->forgetService(kOutageService + 1);  // something for the next commit to carry

	const uint32_t earlier = queueCommit();
	outages->forgetService(kOutageService);
	ASSERT_TRUE(completed(earlier));
	EXPECT_EQ(outages->uncommittedForgets(), 1u) << "the delete is not in the file yet";
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T, 1, 0));

	notices.clear();
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 20);
	ASSERT_TRUE(answered());
	EXPECT_EQ(notices,
		(std::vector<Notice>{{zt::CMD_ADDOBJ, kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0}}));
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(), row(kOutageService, kOutageDevice, kOutageMap, T + 20, 1, 0));
	EXPECT_EQ(outages->uncommittedForgets(), 0u);
}

// Every probed service has a record, and every probe result passes through
// it: once its last stored outage is known, the changes are written as they
// come and the record keeps no queue, nor its room, for them.
TEST_F(OutagesTest, ARecordWhoseLastOutageIsKnownKeepsNoQueue)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	EXPECT_EQ(outages->heldChanges(), 1u) << "held while the file is asked";
	ASSERT_TRUE(answered());
	for (uint32_t i = 1; i <= 3; i++) {
		if (i % 2)
			outages->serviceUp(kOutageService, T + 10 * i);
		else
			outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T + 10 * i);
	}
	const OpenOutage* record = outages->record(kOutageService);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(outages->heldChanges(), 0u);
	EXPECT_EQ(record->pending.capacity(), 0u);
	ASSERT_TRUE(commit());
	EXPECT_EQ(rows(),
		row(kOutageService, kOutageDevice, kOutageMap, T, 0, 10) +
			row(kOutageService, kOutageDevice, kOutageMap, T + 20, 0, 10));
}

// The table may go before a look-up answers (the server stops).
TEST_F(OutagesTest, AnAnswerAfterTheTableIsGoneIsDropped)
{
	outages->serviceDown(kOutageService, kOutageDevice, kOutageMap, T);
	outages.reset();
	ASSERT_TRUE(runUntil([&] { return database->selectThread()->pendingCount() == 0; }));
	EXPECT_TRUE(notices.empty());
}

}  // namespace
