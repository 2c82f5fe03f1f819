// The checks an imported database passes before it may replace the store:
// a file the server made passes; a view, trigger or table of another's, a
// row that does not decode, is larger than an add makes or whose object has
// another id, an id out of range, and a file that is no database at all are
// each refused with the reason.
#include "server/backup/staged_store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <string>

#include "common/msgmap/row_store.h"
#include "platform/courier/keys.h"
#include "server/db/database.h"
#include "tests/support/hex.h"
#include "tests/support/test_root.h"

namespace {

class StagedStoreTest : public testing::Test {
protected:
	// A database made with the server's schema, then changed by sql.
	std::string databaseWith(const std::string& sql)
	{
		std::string path = root.path() + "/wardex-" + std::to_string(++made) + ".db";
		sqlite3* db = nullptr;
		EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
		EXPECT_EQ(sqlite3_exec(db, kDatabaseSchema, nullptr, nullptr, nullptr), SQLITE_OK);
		char* error = nullptr;
		EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
		sqlite3_free(error);
		sqlite3_close(db);
		return path;
	}

	wardex::test::TestRoot root;
	int made = 0;
};

// "INSERT ..." of a row holding object, flattened.
std::string rowInsert(sqlite3_int64 id, const zt::message& object)
{
	return "INSERT INTO objs VALUES(" + std::to_string(id) + ", x'" + wardex::test::hexText(object.flatten()) + "');";
}

// An object of id whose row is rowBytes long, its name filling it.
zt::message objectOfRowSize(uint32_t id, size_t rowBytes)
{
	zt::message object;
	object.insert(zt::OBJ_ID, id);
	object.insert(zt::OBJ_NAME, std::string());
	object.insert(zt::OBJ_NAME, std::string(rowBytes - object.flatSize(), 'n'));
	return object;
}

TEST_F(StagedStoreTest, OnlyWhatTheServerMakesMayReplaceTheStore)
{
	zt::message object;
	object.insert(zt::OBJ_ID, 10050u);
	const std::string decodable = "x'" + wardex::test::hexText(object.flatten()) + "'";
	// Rows whose objects agree with ids no object may have.
	const auto withId = [](uint32_t id) {
		zt::message named;
		named.insert(zt::OBJ_ID, id);
		return "x'" + wardex::test::hexText(named.flatten()) + "'";
	};
	struct Case {
		const char* what;
		std::string sql;
		std::string refusal;  // "" when the file may become the store
	};
	const Case cases[] = {
		{"the server's own file", "", ""},
		{"rows that decode", "INSERT INTO objs VALUES(10050, " + decodable + ");", ""},
		{"other spacing and case in the schema",
			"DROP TABLE objs; CREATE  TABLE objs ( id INTEGER Primary Key,\n obj BLOB );", ""},
		{"a view", "DROP TABLE objs; CREATE VIEW objs AS SELECT 1 AS id, x'00' AS obj;",
			"holds a view objs that the server does not make"},
		{"a trigger", "CREATE TRIGGER wipe AFTER INSERT ON objs BEGIN DELETE FROM objs; END;",
			"holds a trigger wipe that the server does not make"},
		{"a table of another's", "CREATE TABLE extra (x);", "holds a table extra that the server does not make"},
		{"a row that does not decode", "INSERT INTO objs VALUES(4000000, x'ff0102');",
			"has a row 4000000 that cannot be decoded"},
		{"an id out of range", "INSERT INTO objs VALUES(4294967296, " + decodable + ");",
			"has a row 4294967296 with an id out of range"},
		{"an id of 0", "INSERT INTO objs VALUES(0, " + withId(0) + ");", "has a row 0 with an id out of range"},
		{"a negative id", "INSERT INTO objs VALUES(-1, " + withId(zt::BADID) + ");",
			"has a row -1 with an id out of range"},
		{"no object table", "DROP TABLE objs;", ""},
		{"a row as large as an add makes", rowInsert(10050, objectOfRowSize(10050, kMaxRowBytes)), ""},
		{"a row larger than an add makes", rowInsert(10050, objectOfRowSize(10050, kMaxRowBytes + 1)),
			"has a row 10050 of 65536 bytes, more than the 65535 an object may take"},
		{"a large row of text", "INSERT INTO objs VALUES(10050, CAST(zeroblob(20000000) AS TEXT));",
			"has a row 10050 of 20000000 bytes, more than the 65535 an object may take"},
		{"a row whose object has another id", "INSERT INTO objs VALUES(10051, " + decodable + ");",
			"has a row 10051 whose object has the id 10050"},
		{"a row whose object has no id", "INSERT INTO objs VALUES(10050, x'0100000000');",
			"has a row 10050 whose object carries no id"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string refusal = stagedDatabaseRefusal(databaseWith(c.sql));
		EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal);
		EXPECT_EQ(refusal.empty(), c.refusal.empty()) << refusal;
	}
}

TEST_F(StagedStoreTest, AFileThatIsNoDatabaseIsNotUsable)
{
	std::string path = root.path() + "/wardex.db";
	std::ofstream(path) << std::string(4096, 'z');
	EXPECT_EQ(stagedDatabaseRefusal(path).rfind("is not usable: ", 0), 0u) << stagedDatabaseRefusal(path);
}

}  // namespace
