// The database file: a new file gets the tables and indexes at user_version 2
// in WAL mode with 4096-byte pages; an existing file keeps its schema; a file
// left half-made is finished, and a creation that fails changes nothing; a
// file with small pages is converted with the rollback journal on. The file is
// looked at with the sqlite3 command-line tool, not through our own code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

const char* const kExpectedSchema = "CREATE TABLE objs (\n"
									"  id integer primary key,\n"
									"  obj blob\n"
									");\n"
									"CREATE TABLE outages (\n"
									"  timeAndServiceID integer primary key,\n"
									"  serviceID integer,\n"
									"  deviceID integer,\n"
									"  mapID integer,\n"
									"  time integer,\n"
									"  status integer,\n"
									"  duration integer\n"
									");\n"
									"CREATE INDEX outages_idx_serviceID_time ON outages(serviceID, time);\n"
									"CREATE INDEX outages_idx_deviceID_time ON outages(deviceID, timeAndServiceID);\n"
									"CREATE INDEX outages_idx_mapID_time ON outages(mapID, timeAndServiceID);\n"
									"CREATE TABLE chart_values_raw (\n"
									"  sourceIDandTime integer primary key,\n"
									"  value\n"
									");\n"
									"CREATE TABLE chart_values_10min (\n"
									"  sourceIDandTime integer primary key,\n"
									"  value\n"
									");\n"
									"CREATE TABLE chart_values_2hour (\n"
									"  sourceIDandTime integer primary key,\n"
									"  value\n"
									");\n"
									"CREATE TABLE chart_values_1day (\n"
									"  sourceIDandTime integer primary key,\n"
									"  value\n"
									");\n";

class SchemaTest : public testing::Test {
protected:
	SchemaTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~SchemaTest() override { zt::setRunner(previous_); }

	std::string file() const { return root.path() + "/wardex.db"; }

	wardex::test::TestRoot root;
	zt::ThinRunner runner;
	std::vector<std::string> reports;

	bool openAndClose()
	{
		ServerDatabase db(&runner);
		db.setStatusReporter([this](const std::string& t) { reports.push_back(t); });
		bool ok = db.open(root.path());
		found = db.foundSchemaVersion();
		journalDuringPageChange = db.pageSizeJournalMode();
		db.close();
		return ok;
	}
	uint32_t found = 99;
	std::string journalDuringPageChange;

private:
	zt::ThinRunner* previous_;
};

TEST_F(SchemaTest, NewFileGetsTheSchemaAtVersionTwo)
{
	ASSERT_TRUE(openAndClose());
	EXPECT_EQ(found, 0u);
	EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), kExpectedSchema);
	EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA user_version;"), "2\n");
	EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA page_size;"), "4096\n");
	EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA journal_mode;"), "wal\n");
	EXPECT_EQ(journalDuringPageChange, "");  // a new file needs no VACUUM
	struct stat st {};
	ASSERT_EQ(stat(file().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SchemaTest, ReopeningKeepsTheSchemaAndItsRows)
{
	ASSERT_TRUE(openAndClose());
	ASSERT_EQ(wardex::test::sqliteCli(file(), "INSERT INTO objs VALUES(10050, x'0102');"), "");
	ASSERT_TRUE(openAndClose());
	EXPECT_EQ(found, 2u);
	EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), kExpectedSchema);
	EXPECT_EQ(wardex::test::sqliteCli(file(), "SELECT id, hex(obj) FROM objs;"), "10050|0102\n");
}

// Only an empty file (user_version 0) gets the schema: a version-1 file is
// left for the migration and a version-2 file is taken as it is.
TEST_F(SchemaTest, ExistingVersionsAreNotGivenTheSchema)
{
	for (int version : {1, 2}) {
		SCOPED_TRACE(version);
		std::remove(file().c_str());
		ASSERT_EQ(wardex::test::sqliteCli(file(),
					  "CREATE TABLE objs(id integer primary key, obj blob); PRAGMA user_version=" +
						  std::to_string(version) + ";"),
			"");
		ASSERT_TRUE(openAndClose());
		EXPECT_EQ(found, static_cast<uint32_t>(version));
		EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), "CREATE TABLE objs(id integer primary key, obj blob);\n");
		EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA user_version;"), std::to_string(version) + "\n");
	}
}

// The statements of the expected schema, each with its ';'.
std::vector<std::string> expectedStatements()
{
	std::vector<std::string> out;
	std::string text = kExpectedSchema;
	for (size_t at = 0, end; (end = text.find(";\n", at)) != std::string::npos; at = end + 2)
		out.push_back(text.substr(at, end - at + 1));
	return out;
}

// A kill during the first open, with the tables made one at a time, left some
// of them (or all) and user_version 0: the next open finishes the schema and
// keeps the rows.
TEST_F(SchemaTest, HalfMadeFileIsFinished)
{
	const std::vector<std::string> statements = expectedStatements();
	ASSERT_EQ(statements.size(), 9u);
	for (size_t made : {size_t(1), size_t(3), size_t(8), size_t(9)}) {
		SCOPED_TRACE(made);
		std::remove(file().c_str());
		std::string sql;
		for (size_t i = 0; i < made; i++)
			sql += statements[i];
		ASSERT_EQ(wardex::test::sqliteCli(file(), sql + " INSERT INTO objs VALUES(10050, x'0102');"), "");
		ASSERT_TRUE(openAndClose()) << (reports.empty() ? "" : reports.back());
		EXPECT_EQ(found, 0u);
		EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), kExpectedSchema);
		EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA user_version;"), "2\n");
		EXPECT_EQ(wardex::test::sqliteCli(file(), "SELECT id, hex(obj) FROM objs;"), "10050|0102\n");
	}
}

// What a version-0 file holds under one of the schema's names must be the
// schema's own; otherwise the open fails and the file is left as it was:
// no table of the schema half made, user_version still 0.
TEST_F(SchemaTest, FailedCreationLeavesTheFileAsItWas)
{
	struct Case {
		const char* label;
		const char* existing;
		const char* reason;  // the end of the reported reason
	};
	const Case cases[] = {
		{"objs of another layout", "CREATE TABLE objs(id integer primary key, obj blob, extra);", "another objs"},
		// Found only when its statement runs, after four tables were made.
		{"an index under a table's name", "CREATE TABLE t(a); CREATE INDEX chart_values_1day ON t(a);",
			"there is already an index named chart_values_1day"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::remove(file().c_str());
		reports.clear();
		ASSERT_EQ(wardex::test::sqliteCli(file(), c.existing), "");
		const std::string before = wardex::test::sqliteCli(file(), ".schema");
		EXPECT_FALSE(openAndClose());
		ASSERT_FALSE(reports.empty());
		const std::string& reason = reports.back();
		EXPECT_EQ(reason.rfind("open db: ", 0), 0u) << reason;
		EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
		EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), before);
		EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA user_version;"), "0\n");
	}
}

// The statements that add what a file lacks make the same tables.
TEST_F(SchemaTest, IfMissingStatementsMakeTheSameSchema)
{
	ASSERT_EQ(wardex::test::sqliteCli(file(), databaseSchemaIfMissing() + databaseSchemaIfMissing()), "");
	EXPECT_EQ(wardex::test::sqliteCli(file(), ".schema"), kExpectedSchema);
}

// A file with 1024-byte pages (made in WAL mode, as the server leaves its
// file) is converted with the rollback journal in force, never with it off.
TEST_F(SchemaTest, SmallPagesAreVacuumedWithTheRollbackJournalOn)
{
	ASSERT_EQ(wardex::test::sqliteCli(file(),
				  "PRAGMA page_size=1024; CREATE TABLE objs(id integer primary key, obj blob);"
				  " INSERT INTO objs VALUES(10050, x'0a0b'); PRAGMA user_version=2; PRAGMA journal_mode=WAL;"),
		"wal\n");
	ASSERT_EQ(wardex::test::sqliteCli(file(), "PRAGMA page_size;"), "1024\n");
	ASSERT_TRUE(openAndClose());
	EXPECT_EQ(journalDuringPageChange, "delete");
	EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA page_size;"), "4096\n");
	EXPECT_EQ(wardex::test::sqliteCli(file(), "PRAGMA journal_mode;"), "wal\n");
	EXPECT_EQ(wardex::test::sqliteCli(file(), "SELECT id, hex(obj) FROM objs;"), "10050|0A0B\n");
	// Progress comes every 10 ms of waiting, so a quick VACUUM may show none.
	for (const std::string& r : reports)
		EXPECT_TRUE(r == "vacuuming after page size change" || r.rfind("waiting for ", 0) == 0) << r;
}

TEST_F(SchemaTest, UnopenableFileIsReportedAndLeavesItClosed)
{
	ServerDatabase db(&runner);
	db.setStatusReporter([this](const std::string& t) { reports.push_back(t); });
	EXPECT_FALSE(db.open(root.path() + "/no such folder"));
	EXPECT_FALSE(db.isOpen());
	EXPECT_EQ(db.writeTransaction(), nullptr);
	ASSERT_EQ(reports.size(), 1u);
	EXPECT_EQ(reports[0].rfind("open db: ", 0), 0u) << reports[0];
	db.writeRow(10050, std::string("x"));  // closed: nothing, no crash
}

}  // namespace
