// Object rows on the database file: rows collected in the
// open write transaction and committed on the "config" worker every 10
// seconds (an idle period commits nothing), the last batch flushed at close,
// and maps written through the row store loading back the same from the file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/object/values.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/clock.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace {

class RowsTest : public testing::Test {
protected:
	RowsTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~RowsTest() override
	{
		database.reset();
		zt::setRunner(previous_);
	}

	void SetUp() override { openDatabase(); }

	void openDatabase()
	{
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
		store = std::make_unique<DatabaseRowStore>(*database);
	}
	void closeDatabase()
	{
		store.reset();
		database->close();
	}

	bool commitsReach(uint32_t n)
	{
		return wardex::test::serveUntil(runner, [&] { return database->completedCommits() >= n; });
	}
	std::string ids() const { return wardex::test::sqliteCli(file(), "SELECT id FROM objs ORDER BY id;"); }
	std::string file() const { return root.path() + "/wardex.db"; }

	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	std::unique_ptr<ServerDatabase> database;
	std::unique_ptr<DatabaseRowStore> store;

private:
	zt::ThinRunner* previous_;
};

TEST_F(RowsTest, RowsReachTheFileAtTheTenSecondCommit)
{
	int callbacks = 0;
	database->addCommitCallback([&] { callbacks++; });
	store->writeRow(10050, "first");
	store->writeRow(10051, "second");
	store->writeRow(10052, "third");
	store->deleteRow(10051);
	store->writeRow(10050, "replaced");

	clock.advance(kCommitPeriodMs - 10);
	EXPECT_EQ(database->configThread()->pendingCount(), 0u);
	EXPECT_EQ(database->openSequence(), 0u);
	EXPECT_EQ(ids(), "");

	clock.advance(10);
	EXPECT_EQ(database->openSequence(), 1u);
	EXPECT_FALSE(database->hasPendingWrites());
	ASSERT_TRUE(commitsReach(1));
	EXPECT_EQ(callbacks, 1);
	EXPECT_EQ(wardex::test::sqliteCli(file(), "SELECT id, CAST(obj AS TEXT) FROM objs ORDER BY id;"),
		"10050|replaced\n10052|third\n");
}

// A period without writes queues nothing; the next write goes with the next
// tick.
TEST_F(RowsTest, AnIdlePeriodQueuesNoCommit)
{
	clock.advance(3 * kCommitPeriodMs);
	EXPECT_EQ(database->openSequence(), 0u);
	EXPECT_EQ(database->configThread()->pendingCount(), 0u);
	EXPECT_EQ(database->completedCommits(), 0u);

	store->writeRow(10060, "late");
	clock.advance(kCommitPeriodMs);
	EXPECT_EQ(database->openSequence(), 1u);
	ASSERT_TRUE(commitsReach(1));
	EXPECT_EQ(ids(), "10060\n");
}

TEST_F(RowsTest, ClosingFlushesTheLastBatch)
{
	store->writeRow(10070, "a");
	clock.advance(kCommitPeriodMs);
	ASSERT_TRUE(commitsReach(1));
	store->writeRow(10071, "b");
	store->deleteRow(10070);
	clock.advance(kCommitPeriodMs / 2);
	closeDatabase();
	EXPECT_FALSE(database->isOpen());
	EXPECT_EQ(ids(), "10071\n");
	clock.advance(kCommitPeriodMs);  // the timer is stopped: nothing fires
}

// Fifty rows written over and over within one period wait as fifty images,
// and the commit stores the last image of each.
TEST_F(RowsTest, ARowWrittenAgainBeforeItsCommitWaitsOnlyWithItsLastImage)
{
	constexpr uint32_t kRows = 50;
	constexpr uint32_t kRounds = 20;
	const std::string name(60000, 'n');
	uint64_t most = 0;
	for (uint32_t round = 0; round < kRounds; round++)
		for (uint32_t i = 0; i < kRows; i++) {
			store->writeRow(10100 + i, std::to_string(10 + round) + name);
			most = std::max(most, database->pendingWriteBytes());
		}
	EXPECT_EQ(database->pendingRowCount(), kRows);
	EXPECT_LE(most, kRows * (name.size() + 2 + 64));
	EXPECT_EQ(database->openSequence(), 0u) << "fifty images stay below the early commit";

	clock.advance(kCommitPeriodMs);
	ASSERT_TRUE(commitsReach(1));
	EXPECT_EQ(database->pendingRowCount(), 0u);
	EXPECT_EQ(wardex::test::sqliteCli(file(),
				  "SELECT count(*) FROM objs WHERE substr(CAST(obj AS TEXT), 1, 2) = '" +
					  std::to_string(10 + kRounds - 1) + "';"),
		std::to_string(kRows) + "\n");
}

// New rows written faster than any period: the changes are committed each
// time they reach the bound, without the clock moving, and what waits in
// memory (the open transaction and the commits queued) stays within twice
// the bound. Every row written is in the file after the close.
TEST_F(RowsTest, ChangesThatReachTheBoundAreCommittedBeforeThePeriodEnds)
{
	const std::string image(60000, 'r');
	const uint32_t rows = uint32_t(4 * kCommitEarlyBytes / image.size());
	uint64_t most = 0;
	for (uint32_t i = 0; i < rows; i++) {
		store->writeRow(20000 + i, image);
		most = std::max(most, database->pendingWriteBytes() + database->configThread()->queuedBytes());
	}
	EXPECT_GE(database->openSequence(), 3u);
	EXPECT_LE(most, 2 * (kCommitEarlyBytes + image.size() + 64));
	closeDatabase();
	EXPECT_EQ(wardex::test::sqliteCli(file(), "SELECT count(*) FROM objs WHERE length(obj) = 60000;"),
		std::to_string(rows) + "\n");
}

TEST_F(RowsTest, RowsAreReadBackInIdOrderSkippingUnparsableOnes)
{
	zt::message a, b;
	a.insert_vector(zt::SYS_TO, std::vector<uint32_t>{4});
	b.insert_vector(zt::SYS_TO, std::vector<uint32_t>{14});
	store->writeRow(10081, b.flatten());
	store->writeRow(10080, a.flatten());
	store->writeRow(10082, "not a message");
	closeDatabase();
	openDatabase();

	std::vector<std::pair<uint32_t, std::string>> read;
	ASSERT_TRUE(store->forEach([&](uint32_t id, const zt::message& row) { read.push_back({id, row.dump2()}); }));
	EXPECT_EQ(read, (std::vector<std::pair<uint32_t, std::string>>{{10080, a.dump2()}, {10081, b.dump2()}}));
}

// The pass over every row reads through a connection of its own: the one
// that serves history queries keeps its page cache size all along.
TEST_F(RowsTest, ReadingEveryRowLeavesTheQueryConnectionsCacheAlone)
{
	store->writeRow(10080, zt::message().flatten());
	closeDatabase();
	openDatabase();
	auto cacheSize = [&] {
		sqlite3_stmt* stmt = nullptr;
		sqlite3_prepare_v2(database->selectDb()->handle(), "PRAGMA cache_size;", -1, &stmt, nullptr);
		int size = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
		sqlite3_finalize(stmt);
		return size;
	};
	int before = cacheSize();
	int during = 0;
	ASSERT_TRUE(store->forEach([&](uint32_t, const zt::message&) { during = cacheSize(); }));
	EXPECT_EQ(during, before);
	EXPECT_EQ(cacheSize(), before);
}

// --- maps through the file ---

template <class T>
class Map : public TypedMsgMap<T> {
public:
	Map(uint32_t number, bool isOrdered)
	{
		this->id = number;
		this->ordered = isOrdered;
	}
	zt::message onLoad(T*) override { return {}; }  // accept every stored object
};

std::vector<std::string> contents(AMsgMap& map)
{
	std::vector<std::string> saved;
	for (BaseObject* o = map.next(nullptr); o; o = map.next(o)) {
		zt::message row;
		o->save(row, MASK_STORE);
		saved.push_back(std::to_string(o->id) + " " + row.dump2());
	}
	return saved;
}

TEST_F(RowsTest, MapsLoadBackFromTheFileAsTheyWere)
{
	Common common;
	auto ids1 = std::make_unique<zt::Allocator>(kFirstSharedId, kLastSharedId);
	MapServices services{.sharedIds = ids1.get(), .rows = store.get()};

	ref<Map<Tool>> tools(new Map<Tool>(4, false));
	ref<Map<DeviceType>> types(new Map<DeviceType>(14, true));
	tools->setServices(services);
	types->setServices(services);
	for (const char* name : {"ping", "ssh", "winbox"}) {
		ref<Tool> tool(new Tool);
		tool->name = name;
		tool->command = std::string("/bin/") + name;
		tools->add(tool.get());
	}
	ref<DeviceType> router(new DeviceType), sw(new DeviceType), ap(new DeviceType);
	router->name = "router";
	router->requiredServices = {10400, 10401};
	sw->name = "switch";
	sw->imageScale = 50;
	ap->name = "access point";
	types->add(router.get());
	types->add(sw.get());
	ap->nextId = sw->id;  // between the two
	types->add(ap.get());
	auto toolsBefore = contents(*tools), typesBefore = contents(*types);
	ASSERT_EQ(toolsBefore.size(), 3u);
	ASSERT_EQ(typesBefore.size(), 3u);

	closeDatabase();
	tools = nullptr;
	types = nullptr;

	// A restarted server: fresh ids, fresh maps, rows read from the file.
	openDatabase();
	auto ids2 = std::make_unique<zt::Allocator>(kFirstSharedId, kLastSharedId);
	MapServices restarted{.sharedIds = ids2.get(), .rows = store.get()};
	ref<Map<Tool>> freshTools(new Map<Tool>(4, false));
	ref<Map<DeviceType>> freshTypes(new Map<DeviceType>(14, true));
	std::vector<AMsgMap*> maps{freshTools.get(), freshTypes.get()};
	for (AMsgMap* map : maps)
		map->setServices(restarted);
	ASSERT_TRUE(store->forEach([&](uint32_t rowId, const zt::message& row) {
		auto to = row.get<std::vector<uint32_t>>(zt::SYS_TO);
		for (AMsgMap* map : maps)
			if (to.size() == 1 && to[0] == map->id)
				map->loadRow(rowId, row);
	}));
	for (AMsgMap* map : maps)
		map->loadAll();

	EXPECT_EQ(contents(*freshTools), toolsBefore);
	EXPECT_EQ(contents(*freshTypes), typesBefore);
	EXPECT_FALSE(database->hasPendingWrites());  // loading writes no row
}

}  // namespace
