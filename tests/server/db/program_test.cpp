// Transaction programs round trip through a real connection: what the
// writers and the row objects bind is what a statement run by the worker's
// reader stores, value and type, in parameter order.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>

#include "platform/courier/keys.h"
#include "server/db/db.h"
#include "server/db/db_objects.h"
#include "server/db/db_transaction.h"
#include "tests/support/test_root.h"

namespace {

using Writer = std::function<void(DBTransactionParams&)>;

class ProgramTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(db->open(root.path() + "/program.db"), SQLITE_OK);
		ASSERT_EQ(db->exec("CREATE TABLE bound (p1, p2, p3, p4, p5, p6);"), SQLITE_OK);
		insert = db->registerStatement("INSERT INTO bound VALUES(?1, ?2, ?3, ?4, ?5, ?6);");
	}

	// Runs a program of one insert per writer on the connection; its result.
	int32_t run(std::initializer_list<Writer> inserts)
	{
		ref<DBTransaction> t = new DBTransaction("test", 64, 0);
		for (const Writer& bind : inserts) {
			DBTransaction::addStatement(t->params, static_cast<uint8_t>(insert), dbprog::kNoOutput);
			bind(t->params);
		}
		DBTransaction::end(t->params);
		t->exec(db.get());
		return t->result;
	}
	// The column (1 to 6) of each stored row as "type:value", a line a
	// row, the value as an SQL literal.
	std::string stored(int column)
	{
		std::string p = "p" + std::to_string(column);
		std::string text;
		sqlite3_stmt* stmt = db->prepare(
			"SELECT typeof(" + p + ") || ':' || quote(" + p + ") FROM bound ORDER BY rowid;");
		while (sqlite3_step(stmt) == SQLITE_ROW)
			text += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + std::string("\n");
		sqlite3_reset(stmt);
		return text;
	}
	void clear() { ASSERT_EQ(db->exec("DELETE FROM bound;"), SQLITE_OK); }

	wardex::test::TestRoot root;
	ref<DB> db = new DB;
	uint32_t insert = 0;
};

// Each statement binds all its parameters: a value bound before stays bound
// until the same index is bound again.
TEST_F(ProgramTest, EachKindOfValueArrivesWithItsType)
{
	struct Case {
		const char* what;
		Writer bind;
		int column;
		std::string stored;
	};
	using T = DBTransaction;
	const Case cases[] = {
		{"int64", [](auto& p) { T::bindInt64(p, 3, 0x0102030405060708); }, 3, "integer:72623859790382856\n"},
		{"negative int64", [](auto& p) { T::bindInt64(p, 1, -2); }, 1, "integer:-2\n"},
		{"double", [](auto& p) { T::bindDouble(p, 4, 2.5); }, 4, "real:2.5\n"},
		{"text", [](auto& p) { T::bindText(p, 4, "h\xc3\xa9"); }, 4, "text:'h\xc3\xa9'\n"},
		{"blob", [](auto& p) { T::bindBlob(p, "\x00\xff", 2); }, 2, "blob:X'00FF'\n"},
		{"empty blob", [](auto& p) { T::bindBlob(p, nullptr, 0); }, 2, "blob:X''\n"},
		{"null", [](auto& p) { T::bindNull(p, 3); }, 3, "null:NULL\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(run({c.bind}), 0);
		EXPECT_EQ(stored(c.column), c.stored);
		clear();
	}
}

TEST_F(ProgramTest, StatementsRunInOrderEachWithItsOwnValues)
{
	EXPECT_EQ(run({}), 0) << "an empty program";
	EXPECT_EQ(stored(1), "");
	using T = DBTransaction;
	EXPECT_EQ(run({[](auto& p) { T::bindInt64(p, 1, 1), T::bindText(p, 6, "one"); },
				  [](auto& p) { T::bindText(p, 1, "second"), T::bindNull(p, 6); },
				  [](auto& p) { T::bindDouble(p, 1, 0.5), T::bindInt64(p, 6, 3); }}),
		0);
	EXPECT_EQ(stored(1), "integer:1\ntext:'second'\nreal:0.5\n");
	EXPECT_EQ(stored(6), "text:'one'\nnull:NULL\ninteger:3\n");
}

TEST_F(ProgramTest, ObjectRowBindsIdAndFlattenedMessage)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{4});
	const std::string flat = m.flatten();
	MessageDBObject row;
	row.objectId = 10050;
	row.flattened = flat;
	EXPECT_EQ(run({[&](auto& p) { DBTransaction::bindObject(p, row); }}), 0);
	sqlite3_stmt* stmt = db->prepare("SELECT p1, p2 FROM bound;");
	ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
	EXPECT_EQ(sqlite3_column_int64(stmt, 0), 10050);
	EXPECT_EQ(
		std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 1)), size_t(sqlite3_column_bytes(stmt, 1))),
		flat);
	sqlite3_reset(stmt);
	clear();
}

TEST_F(ProgramTest, ChartValueIsNullDoubleOrInteger)
{
	struct Case {
		double value;
		std::string stored;
	};
	const std::string key = "integer:" + std::to_string((int64_t(10050) << 32) + 1700000000);
	const Case cases[] = {
		{DBL_MAX, "null:NULL"},  // no value
		{2.5, "real:2.5"},
		{3.0, "integer:3"},
		{-7.0, "integer:-7"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		ChartValueRow row;
		row.key = ChartValueRow::keyOf(10050, 1700000000);
		row.value = c.value;
		EXPECT_EQ(run({[&](auto& p) { row.bind(p); }}), 0);
		EXPECT_EQ(stored(1) + stored(2), key + "\n" + c.stored + "\n");
		clear();
	}
}

TEST_F(ProgramTest, OutageRowBindsSixIntegersInColumnOrder)
{
	OutageRow row;
	row.serviceID = 11;
	row.deviceID = 22;
	row.mapID = 33;
	row.time = 44;
	row.status = 1;
	row.duration = 0xffffffff;
	EXPECT_EQ(run({[&](auto& p) { row.bind(p); }}), 0);
	std::string columns;
	for (int column = 1; column <= 6; ++column)
		columns += stored(column);
	EXPECT_EQ(columns, "integer:11\ninteger:22\ninteger:33\ninteger:44\ninteger:1\ninteger:4294967295\n");
}

}  // namespace

TEST_F(ProgramTest, OldRowBindsIdAndRecordsInNameOrder)
{
	OldMessageDBObject row;
	std::string error;
	ASSERT_TRUE(row.assign(10050, {{"sys-name", "lab"}, {"a", std::string(300, 'v')}, {"empty", ""}}, error)) << error;
	EXPECT_EQ(run({[&](auto& p) { DBTransaction::bindObject(p, row); }}), 0);
	// Name length, name, value length high byte first, value; "a" < "empty" < "sys-name".
	std::string longValue;
	for (int i = 0; i < 300; i++)
		longValue += "76";
	EXPECT_EQ(stored(1) + stored(2),
		"integer:10050\nblob:X'0161012C" + longValue + "05656D7074790000" + "087379732D6E616D650003" + "6C6162'\n");
}

// The form has one byte for a name's length and two for the whole row: a row
// that does not fit is refused with the reason, and the row object keeps the
// row it had instead of stopping the program.
TEST_F(ProgramTest, OldRowThatDoesNotFitIsRefusedWithTheReason)
{
	struct Case {
		const char* what;
		OldMessageDBObject::Fields fields;
		bool fits;
		const char* reason;
	};
	// One record costs its name, its value and 3 bytes.
	const std::string justFits(MAX_MSG_LEN - 1 - 3, 'x');
	const Case cases[] = {
		{"exactly the largest row", {{"n", justFits}}, true, ""},
		{"one byte more", {{"n", justFits + "x"}}, false, "old row 20000 too large: 65536 bytes, at most 65535"},
		{"two records above it", {{"a", justFits}, {"b", ""}}, false, "too large: 65539 bytes"},
		{"a value above 65535", {{"n", std::string(70000, 'x')}}, false, "too large: 70004 bytes"},
		{"a name of 255 bytes", {{std::string(255, 'n'), "v"}}, true, ""},
		{"a name of 256 bytes", {{std::string(256, 'n'), "v"}}, false, "field name of 256 bytes, at most 255"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		OldMessageDBObject row;
		std::string error;
		ASSERT_TRUE(row.assign(10050, {{"kept", "1"}}, error));
		const std::string before = row.records();
		EXPECT_EQ(row.assign(20000, c.fields, error), c.fits);
		if (c.fits) {
			EXPECT_EQ(row.objectId(), 20000u);
			EXPECT_EQ(run({[&](auto& p) { DBTransaction::bindObject(p, row); }}), 0);
			EXPECT_EQ(stored(1), "integer:20000\n");
			clear();
		} else {
			EXPECT_NE(error.find(c.reason), std::string::npos) << error;
			EXPECT_EQ(row.objectId(), 10050u);
			EXPECT_EQ(row.records(), before);
		}
	}
}

// The output room of a query is memory only while the worker runs it: a
// thousand queued lookups (a first probe round asking for every service's
// last outage) hold none of it, and a finished one keeps its rows only.
TEST_F(ProgramTest, OutputRoomIsHeldOnlyWhileTheQueryRuns)
{
	ASSERT_EQ(run({[](auto& p) { DBTransaction::bindInt64(p, 1, 7); }}), 0);
	const DBObjectPacker firstColumn = [](uint8_t* dest, uint32_t room, sqlite3_stmt* stmt) -> uint32_t {
		if (room < sizeof(int64_t))
			return 0;
		int64_t value = sqlite3_column_int64(stmt, 0);
		std::memcpy(dest, &value, sizeof value);
		return sizeof value;
	};
	const uint32_t packer = db->registerOutputObjectType(firstColumn);
	const uint32_t select = db->registerStatement("SELECT p1 FROM bound;");
	constexpr size_t kRoom = 64000;
	ref<DBTransaction> t = new DBTransaction("lookup", 8, kRoom);
	DBTransaction::addStatement(t->params, static_cast<uint8_t>(select), static_cast<uint8_t>(packer));
	DBTransaction::end(t->params);
	EXPECT_LT(t->output.capacity(), kRoom / 8) << "queued";
	t->exec(db.get());
	ASSERT_EQ(t->result, 0);
	ASSERT_EQ(t->rows, 1u);
	ASSERT_EQ(t->output.size(), sizeof(int64_t));
	int64_t value = 0;
	std::memcpy(&value, t->output.data(), sizeof value);
	EXPECT_EQ(value, 7);
	EXPECT_LT(t->output.capacity(), kRoom / 8) << "finished";
}
