// The outages history table on a real database file, driven through its
// looper handler: the four outage queries with their packed big-endian rows,
// subscriptions filtered by service, device and map, the clear command with
// its access policy and refusal of unknown kinds, and reloads after clears
// and forgotten services once their commit is done.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/history/outages_history.h"
#include "tests/server/history/history_test_support.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using zt::message;

using wardex::test::T;

using wardex::test::outagesIn;
using wardex::test::RecordingLooper;
using Outage = wardex::test::OutageFields;

// Builds a request to the outages handler that asks for a reply. The default grants both rights,
// so a test that leaves them out cannot be refused for lack of access.
message outagesRequest(uint32_t command, const zt::Path& from, uint32_t permissions = zt::PERM_WRITE | zt::PERM_READ)
{
	message m;
	m.insert(zt::SYS_COMMAND, command);
	m.insert(zt::SYS_PERMISSIONS, permissions);
	m.insert_vector(zt::SYS_SOURCE, from);
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, 5u);
	m.insert_vector(zt::SYS_TO, zt::Path{HANDLER_OUTAGES});
	return m;
}

// Serves queries and subscriptions alike, which differ only in the command. It carries the read
// right alone, so these tests also show that neither needs write access.
message query(uint32_t command, const std::string& name, std::vector<uint64_t> args, const zt::Path& from)
{
	message m = outagesRequest(command, from, zt::PERM_READ);
	m.insert(HISTORY_QUERY, name);
	m.insert_vector(HISTORY_ARGS, std::move(args));
	return m;
}

message clear(uint32_t scope, uint32_t id, const zt::Path& from, uint32_t permissions = zt::PERM_WRITE)
{
	message m = outagesRequest(OUTAGES_CMD_CLEAR, from, permissions);
	m.insert(OUTAGES_CLEAR_SCOPE, scope);
	m.insert(OUTAGES_CLEAR_ID, id);
	return m;
}

// Packs the start time into the upper 32 bits and the service into the lower, so keys sort by time
// first and by service within one second. The time is widened before the shift, since shifting a
// 32-bit value by 32 is undefined.
uint64_t key(uint32_t time, uint32_t service) { return (uint64_t{time} << 32) + service; }

// Commits wait for the test to move the manual clock, and completions are served through runUntil,
// so a test can look at the state between a write, its commit and the notices that follow.
class OutagesHistoryTest : public testing::Test {
protected:
	OutagesHistoryTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	// The table was built on the database and has to go first. Both go while the test's runner is
	// still installed.
	~OutagesHistoryTest() override
	{
		table.reset();
		database.reset();
		zt::setRunner(previous_);
	}

	void SetUp() override
	{
		database = std::make_unique<ServerDatabase>(&runner);
		table = std::make_unique<OutagesHistory>(*database);  // built before the database opens
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
		table->prepareQueries();
		table->prepareQueries();  // a second call registers nothing twice
		ASSERT_TRUE(table->prepared());
		looper.addHandler(HANDLER_OUTAGES, table.get());
	}

	bool runUntil(const std::function<bool()>& done) { return wardex::test::serveUntil(runner, done); }
	// Waits for outage work, the table's running queries and the select worker together, because
	// an answer may still be on its way while one of the three is already at zero.
	bool settled()
	{
		return runUntil([&] {
			return table->outages().waitingCount() == 0 && table->runningQueryCount() == 0 &&
				database->selectThread()->pendingCount() == 0;
		});
	}
	// The target is read before the clock moves, so a commit completed earlier cannot satisfy the
	// wait.
	bool commit()
	{
		uint32_t target = database->completedCommits() + 1;
		clock.advance(kCommitPeriodMs);
		return runUntil([&] { return database->completedCommits() >= target; });
	}
	// Reads the database file by its path and not through the open database, so only committed
	// rows show. The ids come back in ascending order on one line, such as "1 2 3\n".
	std::string serviceIds() const
	{
		return wardex::test::sqliteCli(root.path() + "/wardex.db",
			"SELECT group_concat(serviceID, ' ') FROM (SELECT serviceID FROM outages ORDER BY serviceID);");
	}

	// Service 1 (device 21, map 31) down at T and up at T+10; service 2
	// (device 21, map 32) down at T+5 and still down; service 3 (device 22,
	// map 31) down at T+20, up at T+30.
	void writeThreeOutages()
	{
		// Waiting between the downs and the ups keeps all three opening notices ahead of the
		// closing ones, the order the subscription test relies on. Nothing is committed here;
		// callers do that when they need the rows in the file.
		Outages& o = table->outages();
		o.serviceDown(1, 21, 31, T);
		o.serviceDown(2, 21, 32, T + 5);
		o.serviceDown(3, 22, 31, T + 20);
		ASSERT_TRUE(settled());
		o.serviceUp(1, T + 10);
		o.serviceUp(3, T + 30);
	}

	// Members are destroyed in reverse order, so the root outlives everything that works on files
	// below it.
	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	RecordingLooper looper;
	std::unique_ptr<ServerDatabase> database;
	std::unique_ptr<OutagesHistory> table;

private:
	zt::ThinRunner* previous_;
};

const zt::Path kOutageClient{0x10001, 2};
// The last two fields are status and duration: 1 and 0 while an outage is open, 0 and the seconds
// it lasted once closed. Service 3 ran from T+20 to T+30, hence 10.
const Outage kOne{1, 21, 31, T, 0, 10}, kTwo{2, 21, 32, T + 5, 1, 0}, kThree{3, 22, 31, T + 20, 0, 10};

TEST_F(OutagesHistoryTest, QueriesAnswerTheirCommittedRowsNewestFirst)
{
	writeThreeOutages();
	ASSERT_TRUE(commit());
	struct Case {
		std::string name;
		std::vector<uint64_t> args;
		std::vector<Outage> rows;
	};
	// byTime takes the service before the time, while the device and map queries take the id and a
	// packed key. The bound itself is excluded: {2, T+5} leaves out service 2's own row, {3, T+5}
	// lets it in. A time of 2147483648 shifted up by 32 bits is 2^63, which read as a signed
	// number is the smallest there is and would match no row.
	const Case cases[] = {
		{"byTime", {0, T + 100}, {kThree, kTwo, kOne}},
		{"byTime", {2, T + 5}, {kOne}},  // keys below (T+5, service 2)
		{"byTime", {3, T + 5}, {kTwo, kOne}},
		{"byServiceIDAndTime", {1, T + 100}, {kOne}},
		{"byServiceIDAndTime", {1, T}, {}},  // started before T only
		{"byDeviceIDAndTime", {21, key(T + 100, 0)}, {kTwo, kOne}},
		{"byDeviceIDAndTime", {21, key(T + 5, 2)}, {kOne}},
		{"byMapIDAndTime", {31, key(T + 100, 0)}, {kThree, kOne}},
		{"byMapIDAndTime", {33, key(T + 100, 0)}, {}},
		// The largest time and key ask for everything, though SQLite's
		// integers are signed.
		{"byTime", {0, 4294967295u}, {kThree, kTwo, kOne}},
		{"byTime", {0, 2147483648u}, {kThree, kTwo, kOne}},
		{"byServiceIDAndTime", {1, 4294967295u}, {kOne}},
		{"byDeviceIDAndTime", {21, key(4294967295u, 21)}, {kTwo, kOne}},
		{"byDeviceIDAndTime", {21, ~uint64_t(0)}, {kTwo, kOne}},
		{"byMapIDAndTime", {31, uint64_t(1) << 63}, {kThree, kOne}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name + " " + std::to_string(c.args[0]) + " " + std::to_string(c.args[1]));
		looper.sent.clear();
		looper.dispatch(query(zt::CMD_GETALL, c.name, c.args, kOutageClient));
		ASSERT_TRUE(settled());
		ASSERT_EQ(looper.sent.size(), 1u);
		EXPECT_EQ(looper.sent[0].get<uint32_t>(HISTORY_COUNT), c.rows.size());
		EXPECT_EQ(outagesIn(looper.sent[0]), c.rows);
	}
}

TEST_F(OutagesHistoryTest, SubscriptionsTakeTheRowsOfTheirServiceDeviceOrMap)
{
	struct Case {
		zt::Path path;
		std::string name;
		std::vector<uint64_t> args;
		std::vector<uint32_t> services;  // of the notices it gets, in order
	};
	// Only the id filters notices, not the time: service 1's row starts at T and still reaches the
	// subscriber whose argument is T, though a query with T would not return it. Device 21 sees
	// services 1 and 2 go down and 1 come up, hence 1, 2, 1. Ids are compared in full, so 2^32 + 1
	// is not taken for service 1.
	const Case cases[] = {
		{{0x10001}, "byTime", {0, T}, {1, 2, 3, 1, 3}}, {{0x10002}, "byServiceIDAndTime", {1, T}, {1, 1}},
		{{0x10003}, "byDeviceIDAndTime", {21, 0}, {1, 2, 1}}, {{0x10004}, "byMapIDAndTime", {31, 0}, {1, 3, 1, 3}},
		{{0x10005}, "byServiceIDAndTime", {(uint64_t{1} << 32) | 1, T}, {}},  // no such id
	};
	for (const Case& c : cases)
		looper.dispatch(query(zt::CMD_SUBSCRIBE, c.name, c.args, c.path));
	// Drops the subscription replies, since the loop below expects exactly one row in each
	// message. The notices then arrive without any commit.
	looper.sent.clear();
	writeThreeOutages();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint32_t> services;
		for (const message& m : looper.to(c.path)) {
			std::vector<Outage> rows = outagesIn(m);
			ASSERT_EQ(rows.size(), 1u);
			services.push_back(rows[0].service);
		}
		EXPECT_EQ(services, c.services);
	}
	// A new open row is an added object, a closed one a changed object.
	std::vector<message> got = looper.to({0x10002});
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
	EXPECT_EQ(outagesIn(got[0])[0], (Outage{1, 21, 31, T, 1, 0}));
	EXPECT_EQ(got[1].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_SETOBJ);
	EXPECT_EQ(outagesIn(got[1])[0], kOne);
}

TEST_F(OutagesHistoryTest, ClearCommandNeedsWriteRightsAndKnownKinds)
{
	writeThreeOutages();
	ASSERT_TRUE(commit());
	looper.dispatch(query(zt::CMD_SUBSCRIBE, "byTime", {0, T}, kOutageClient));

	struct Case {
		const char* name;
		uint32_t permissions, scope, id;
		uint32_t error;  // 0: accepted
		const char* left;
	};
	// The cases share one database, so each starts from what the one before left. Device 22 has
	// only service 3, which goes first; clearing everything closed then removes service 1, and
	// service 2 stays because it is still open.
	const Case cases[] = {
		{"read rights only", zt::PERM_READ, 3, 0, zt::ERR_NOT_PERMITTED, "1 2 3\n"},
		{"unknown kind", zt::PERM_WRITE, 7, 1, zt::ERR_BAD_ARGUMENT, "1 2 3\n"},
		{"a device's closed outages", zt::PERM_WRITE, 1, 22, 0, "1 2\n"},
		{"everything closed", zt::PERM_WRITE, 3, 0, 0, "2\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		looper.sent.clear();
		looper.dispatch(clear(c.scope, c.id, kOutageClient, c.permissions));
		ASSERT_EQ(looper.to(kOutageClient).size(), 1u);
		EXPECT_EQ(zt::getError(looper.to(kOutageClient)[0]), c.error);
		// A refused clear must leave neither a reload mark nor an open write behind; an accepted
		// one has both until its commit.
		EXPECT_EQ(table->changed(), c.error == 0);
		EXPECT_EQ(database->hasPendingWrites(), c.error == 0);
		if (c.error == 0) {
			// The client that clears is also the subscriber, so its reply is dropped here to leave
			// the reload as the only message counted.
			looper.sent.clear();
			ASSERT_TRUE(commit());
			std::vector<message> got = looper.to(kOutageClient);
			ASSERT_EQ(got.size(), 1u);  // told once, after the commit
			EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
		}
		EXPECT_EQ(serviceIds(), c.left);
	}
}

TEST_F(OutagesHistoryTest, OtherCommandsGetTheUnknownCommandAnswer)
{
	// The request has both rights, so the refusal can only be about the command.
	looper.dispatch(outagesRequest(0x42, kOutageClient));
	ASSERT_EQ(looper.sent.size(), 1u);
	EXPECT_EQ(zt::getError(looper.sent[0]), zt::ERR_BAD_ARGUMENT);
	EXPECT_EQ(zt::getErrorText(looper.sent[0]), "unknown command 0x42");
}

// Forgetting a removed service deletes its rows in bulk: subscribers reload.
TEST_F(OutagesHistoryTest, ForgettingAServiceMakesSubscribersReload)
{
	writeThreeOutages();
	ASSERT_TRUE(commit());
	looper.dispatch(query(zt::CMD_SUBSCRIBE, "byServiceIDAndTime", {2, T + 100}, kOutageClient));
	looper.sent.clear();
	// Unlike a clear, this also removes an outage that is still open, as service 2's is.
	table->outages().forgetService(2);
	ASSERT_TRUE(commit());
	std::vector<message> got = looper.to(kOutageClient);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
	EXPECT_EQ(serviceIds(), "1 3\n");

	// Rows written and closed alone never ask for a reload.
	looper.sent.clear();
	// A reload after this commit would mean that the mark set by forgetting the service had
	// outlived its own commit.
	table->outages().serviceDown(1, 21, 31, T + 200);
	ASSERT_TRUE(commit());
	for (const message& m : looper.sent)
		EXPECT_NE(m.get<uint32_t>(zt::SYS_COMMAND), HISTORY_CMD_RELOAD);
}

}  // namespace
