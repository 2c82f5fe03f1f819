// A store read at start, as a client finds it after: Charts, whose names must
// be unique, written into the file while the server is stopped. Two stored
// under one name come back as one, the first met removed with its row and one
// log line saying why; and the heap the running server holds per stored
// Chart (the object and its share of the name index) stays within a bound.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "server/settings/settings_commands.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/store_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

constexpr const char* kCharts = "103,42";

class StoredNamesTest : public StoreFixture {
protected:
	uint32_t addChart(const std::string& name)
	{
		ZtcResult r = ztc({kCharts, "--cmd", kAddCommand, "{" + strField(zt::OBJ_NAME, name) + "}"});
		return r.status == 0 ? r.reply.get<uint32_t>(zt::OBJ_ID) : zt::BADID;
	}
	bool restart(bool enabled)
	{
		return setSettings(enabled, "data").status == 0 &&
			waitState(enabled ? "running" : "applying settings: disabling: stopped");
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
	std::vector<zt::message> charts() { return pagedItems(kCharts, 0); }

	// The stored row of id, parsed; empty when there is none.
	zt::message storedRow(uint32_t id)
	{
		zt::message row;
		sqlite3* db = nullptr;
		sqlite3_stmt* stmt = nullptr;
		if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
			sqlite3_prepare_v2(db, "SELECT obj FROM objs WHERE id = ?1;", -1, &stmt, nullptr) == SQLITE_OK) {
			sqlite3_bind_int64(stmt, 1, id);
			if (sqlite3_step(stmt) == SQLITE_ROW)
				(void)row.parse(std::string_view(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
					size_t(sqlite3_column_bytes(stmt, 0))));
		}
		sqlite3_finalize(stmt);
		sqlite3_close(db);
		return row;
	}
	// Writes the rows (id, object) into the stopped server's file, in one transaction.
	bool writeRows(const std::vector<std::pair<uint32_t, zt::message>>& rows)
	{
		sqlite3* db = nullptr;
		sqlite3_stmt* stmt = nullptr;
		bool ok = sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
			sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK &&
			sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO objs VALUES(?1, ?2);", -1, &stmt, nullptr) == SQLITE_OK;
		for (size_t i = 0; ok && i < rows.size(); i++) {
			const std::string flat = rows[i].second.flatten();
			sqlite3_bind_int64(stmt, 1, rows[i].first);
			sqlite3_bind_blob(stmt, 2, flat.data(), int(flat.size()), SQLITE_TRANSIENT);
			ok = sqlite3_step(stmt) == SQLITE_DONE;
			sqlite3_reset(stmt);
		}
		sqlite3_finalize(stmt);
		ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
		sqlite3_close(db);
		return ok;
	}
	// The row of the template Chart with another id and name.
	static zt::message renamed(zt::message row, uint32_t id, const std::string& name)
	{
		row.insert(zt::OBJ_ID, id);
		row.insert(zt::OBJ_NAME, name);
		return row;
	}
};

TEST_F(StoredNamesTest, TwoChartsStoredUnderOneNameStartAsOneWithALogLine)
{
	const uint32_t first = addChart("Core"), second = addChart("Edge");
	ASSERT_NE(first, zt::BADID);
	ASSERT_NE(second, zt::BADID);
	ASSERT_TRUE(restart(false));
	zt::message row = storedRow(second);
	ASSERT_TRUE(row.has(zt::OBJ_NAME));
	ASSERT_TRUE(writeRows({{second, renamed(row, second, "Core")}}));

	ASSERT_TRUE(restart(true)) << state() << wardex->report();
	std::vector<uint32_t> named;
	for (const zt::message& chart : charts())
		if (chart.get<std::string>(zt::OBJ_NAME) == "Core")
			named.push_back(chart.get<uint32_t>(zt::OBJ_ID));
	EXPECT_EQ(named, std::vector<uint32_t>{second}) << "the first met is removed, the other kept";
	const std::string line = "doAddFromStore failed Chart-Core(" + std::to_string(first) +
		"): already have object with such name";
	EXPECT_EQ(occurrences(wardex->log(), line), 1u) << wardex->log();
	EXPECT_EQ(occurrences(wardex->log(), "doAddFromStore failed"), 1u);

	ASSERT_TRUE(restart(false));
	EXPECT_FALSE(storedRow(first).has(zt::OBJ_ID)) << "the removed Chart's row goes";
	EXPECT_EQ(storedRow(second).get<std::string>(zt::OBJ_NAME), "Core");
}

// Each start from a stopped server, so that both figures are of a fresh
// start: the store as laid out with one Chart, then with many more written
// in the form the server stores that Chart in.
TEST_F(StoredNamesTest, AStartHoldsLittleHeapPerStoredChart)
{
	constexpr uint32_t kStoredCharts = 20000;
	// The object of a default Chart (some 120 bytes) and a few words of the
	// name index; a tree node per object for the index costs some 90 more.
	constexpr uint64_t kBytesPerChart = 220;
	const uint32_t model = addChart("model");
	ASSERT_NE(model, zt::BADID);
	ASSERT_TRUE(restart(false));
	ASSERT_TRUE(restart(true));
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u);
	ASSERT_TRUE(restart(false));
	const zt::message row = storedRow(model);
	std::vector<std::pair<uint32_t, zt::message>> rows;
	for (uint32_t i = 1; i <= kStoredCharts; i++)
		rows.emplace_back(model + i, renamed(row, model + i, "chart " + std::to_string(i)));
	ASSERT_TRUE(writeRows(rows));

	ASSERT_TRUE(restart(true)) << state() << wardex->report();
	const uint64_t after = heapInUse();
	ASSERT_EQ(charts().size(), kStoredCharts + 1);
	const uint64_t perChart = (after - before) / kStoredCharts;
	RecordProperty("heap_bytes_per_stored_chart", std::to_string(perChart));
	EXPECT_LE(perChart, kBytesPerChart) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace wardex::test
