// StoreFixture: the wardex program running on the data directory "data",
// device groups added and read back through ztc, and what an outside reader
// finds committed in its database file.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "platform/courier/keys.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {

class StoreFixture : public WardexFixture {
protected:
	void SetUp() override
	{
		WardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		prepareDataDirectory();
		if (HasFatalFailure() || IsSkipped())
			return;
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}

	// Runs before the first enable; may skip the test.
	virtual void prepareDataDirectory() {}
	// Commits every half second: a test waits on each commit it looks for.
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN, {"--commit-ms", "500", "--syslog-address", "127.0.0.1"}, 103);
	}

	std::string dbPath() { return dataDir() + "/wardex.db"; }

	// Whether the row of id is in the file as another process reads it
	// (committed), through the SQLite library in this test's process.
	bool committed(uint32_t id)
	{
		sqlite3* db = nullptr;
		bool found = false;
		if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
			sqlite3_busy_timeout(db, 1000);
			sqlite3_stmt* stmt = nullptr;
			if (sqlite3_prepare_v2(db, "SELECT count(*) FROM objs WHERE id = ?1;", -1, &stmt, nullptr) == SQLITE_OK) {
				sqlite3_bind_int64(stmt, 1, id);
				found = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == 1;
			}
			sqlite3_finalize(stmt);
		}
		sqlite3_close(db);
		return found;
	}
	// Waits past the server's next commit until the row is there.
	bool waitCommitted(uint32_t id)
	{
		return eventually([&] { return committed(id); }, std::chrono::seconds(30), std::chrono::milliseconds(200));
	}
};

}  // namespace wardex::test
