// A client that sets the same objects over and over, as fast as the server
// answers: what waits for the commit stays bounded by the objects it changes,
// counted by the server's own figures over whole commit periods, and after a
// commit the file holds the last name each set gave, nothing acknowledged
// lost.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "server/db/database.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/store_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kObjects = 50;
constexpr size_t kNameBytes = 60000;

class PendingWritesTest : public StoreFixture {
protected:
	// Long periods: many rounds of sets fall in each.
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN, {"--commit-ms", "4000", "--syslog-address", "127.0.0.1"}, 103);
	}

	zt::message counters(BusPeer& client)
	{
		auto reply = client.call({103, 100}, SETTINGS_CMD_COUNTERS);
		EXPECT_TRUE(reply && !zt::isError(*reply));
		return reply ? *reply : zt::message();
	}

	// Waits until no change waits for a commit; now holds the last figures.
	bool committedAll(BusPeer& client, zt::message& now)
	{
		return eventually(
			[&] {
				now = counters(client);
				return now.has(SETTINGS_COUNT_UNCOMMITTED_BYTES) &&
					now.get<uint64_t>(SETTINGS_COUNT_UNCOMMITTED_BYTES) == 0;
			},
			std::chrono::seconds(30), std::chrono::milliseconds(100));
	}

	// The name field of every object row in the file, as another process
	// reads it (committed rows only).
	std::map<uint32_t, std::string> storedNames()
	{
		std::map<uint32_t, std::string> names;
		sqlite3* db = nullptr;
		if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
			sqlite3_busy_timeout(db, 1000);
			sqlite3_stmt* stmt = nullptr;
			if (sqlite3_prepare_v2(db, "SELECT id, obj FROM objs;", -1, &stmt, nullptr) == SQLITE_OK)
				while (sqlite3_step(stmt) == SQLITE_ROW) {
					zt::message row;
					const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
					if (blob &&
						row.parse(std::string_view(blob, size_t(sqlite3_column_bytes(stmt, 1)))) ==
							zt::ParseError::None)
						names[uint32_t(sqlite3_column_int64(stmt, 0))] = row.get<std::string>(zt::OBJ_NAME);
				}
			sqlite3_finalize(stmt);
		}
		sqlite3_close(db);
		return names;
	}
};

std::string nameOf(uint32_t round, uint32_t object)
{
	std::string head = "round " + std::to_string(round) + " object " + std::to_string(object) + " ";
	return head + std::string(kNameBytes - head.size(), 'n');
}

TEST_F(PendingWritesTest, SetsRepeatedWithinACommitPeriodWaitOncePerObjectAndTheLastIsStored)
{
	auto client = connectClient();
	ASSERT_TRUE(client);
	std::vector<uint32_t> ids;
	for (uint32_t i = 0; i < kObjects; i++) {
		zt::message group;
		group.insert(zt::OBJ_NAME, nameOf(0, i));
		auto added = client->call({103, 49}, zt::CMD_ADDOBJ, group);
		ASSERT_TRUE(added && !zt::isError(*added)) << (added ? zt::getErrorText(*added) : "no answer");
		ids.push_back(added->get<uint32_t>(zt::OBJ_ID));
	}
	zt::message first = counters(*client);
	ASSERT_TRUE(first.has(SETTINGS_COUNT_COMMITS) && first.has(SETTINGS_COUNT_UNCOMMITTED_BYTES) &&
		first.has(SETTINGS_COUNT_ROWS_PENDING))
		<< "the server reports no figures of its uncommitted changes: " << zt::toJson(first);
	// The store's defaults and the adds are committed first.
	ASSERT_TRUE(committedAll(*client, first)) << zt::toJson(first);

	// Rounds of sets until two whole commit periods have passed; the figures
	// are read after every round.
	const uint32_t startCommits = first.get<uint32_t>(SETTINGS_COUNT_COMMITS);
	uint64_t mostBytes = 0;
	uint32_t mostRows = 0;
	uint32_t round = 0;
	for (zt::message now = first; now.get<uint32_t>(SETTINGS_COUNT_COMMITS) < startCommits + 3 && round < 1000;) {
		round++;
		for (uint32_t i = 0; i < kObjects; i++) {
			zt::message set;
			set.insert(zt::OBJ_ID, ids[i]);
			set.insert(zt::OBJ_NAME, nameOf(round, i));
			auto answer = client->call({103, 49}, zt::CMD_SETOBJ, set);
			ASSERT_TRUE(answer && !zt::isError(*answer)) << (answer ? zt::getErrorText(*answer) : "no answer");
		}
		now = counters(*client);
		mostBytes = std::max(mostBytes, now.get<uint64_t>(SETTINGS_COUNT_UNCOMMITTED_BYTES));
		mostRows = std::max(mostRows, now.get<uint32_t>(SETTINGS_COUNT_ROWS_PENDING));
	}
	EXPECT_GT(round, 2u);
	// The open transaction holds at most the fifty images (and what else the
	// server changed meanwhile), one commit at most is on its way.
	EXPECT_LE(mostRows, kObjects + 10);
	EXPECT_LE(mostBytes, 2 * (kCommitEarlyBytes + 65536)) << round << " rounds";

	// Once nothing waits, the file holds every object's last name.
	zt::message settled;
	ASSERT_TRUE(committedAll(*client, settled)) << zt::toJson(settled);
	std::map<uint32_t, std::string> stored = storedNames();
	for (uint32_t i = 0; i < kObjects; i++)
		EXPECT_TRUE(stored[ids[i]] == nameOf(round, i))
			<< "object " << i << " of round " << round << " holds " << stored[ids[i]].substr(0, 30);
}

}  // namespace
}  // namespace wardex::test
