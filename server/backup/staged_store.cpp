// The checks of an imported database file: quick check, schema objects and
// object rows.
#include "server/backup/staged_store.h"

#include <cctype>
#include <cstdint>
#include <set>

#include <sqlite3.h>

#include "common/msgmap/row_store.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "server/backup/backup_jobs.h"
#include "server/db/database.h"
#include "server/db/db.h"

namespace {

// One connection, closed at the end of the scope.
class Connection {
public:
	Connection(const std::string& path, int flags)
	{
		DB::configureLibrary();
		ok_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK;
	}
	~Connection() { sqlite3_close(db_); }
	Connection(const Connection&) = delete;
	Connection& operator=(const Connection&) = delete;

	bool ok() const { return ok_; }
	sqlite3* handle() const { return db_; }
	std::string error() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

private:
	sqlite3* db_ = nullptr;
	bool ok_ = false;
};

// A statement, finalized at the end of the scope.
class Query {
public:
	Query(const Connection& db, const char* sql)
	{
		ok_ = db.ok() && sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) == SQLITE_OK;
	}
	~Query() { sqlite3_finalize(stmt_); }
	Query(const Query&) = delete;
	Query& operator=(const Query&) = delete;

	bool ok() const { return ok_; }
	// The next row; false at the end and on a fault (then done() is false).
	bool step()
	{
		rc_ = ok_ ? sqlite3_step(stmt_) : SQLITE_ERROR;
		return rc_ == SQLITE_ROW;
	}
	bool done() const { return rc_ == SQLITE_DONE; }
	std::string text(int column) const
	{
		const unsigned char* value = sqlite3_column_text(stmt_, column);
		return value ? reinterpret_cast<const char*>(value) : "";
	}
	sqlite3_stmt* stmt() const { return stmt_; }

private:
	sqlite3_stmt* stmt_ = nullptr;
	bool ok_ = false;
	int rc_ = SQLITE_OK;
};

// A schema object as a comparable text: SQL without white space and in
// lower case, so that a file whose tables were made with other spacing or
// case still counts as the server's own.
std::string objectKey(const Query& row)
{
	std::string key = row.text(0) + " " + row.text(1) + " " + row.text(2) + " ";
	for (char c : row.text(3))
		if (!std::isspace(static_cast<unsigned char>(c)))
			key += char(std::tolower(static_cast<unsigned char>(c)));
	return key;
}

constexpr const char* kSchemaObjects = "SELECT type, name, tbl_name, sql FROM sqlite_master;";

// The schema objects the server's schema makes in an empty database.
std::set<std::string> serverSchemaObjects()
{
	std::set<std::string> keys;
	Connection memory(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
	if (!memory.ok() || sqlite3_exec(memory.handle(), kDatabaseSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
		return keys;
	Query objects(memory, kSchemaObjects);
	while (objects.step())
		keys.insert(objectKey(objects));
	return keys;
}

// The first schema object of db that the server's schema does not make
// ("a view objs"); "" when there is none. hasObjects tells whether db has
// the server's object table.
std::string foreignSchemaObject(const Connection& db, bool& hasObjects)
{
	static const std::set<std::string> own = serverSchemaObjects();
	Query objects(db, kSchemaObjects);
	hasObjects = false;
	while (objects.step()) {
		if (!own.count(objectKey(objects)))
			return "a " + objects.text(0) + " " + objects.text(1);
		hasObjects = hasObjects || (objects.text(0) == "table" && objects.text(1) == "objs");
	}
	return objects.done() ? "" : "a schema that cannot be read (" + db.error() + ")";
}

// Which row of the object table the server could not load, or could load
// but never send ("a row 7 that cannot be decoded: ..."); "" when there is
// none. A row above the bound a client's add obeys would make every reply
// that holds its object too large to send, and the server would keep it in
// memory from every start on; a row whose object names another id would be
// dropped at the load.
std::string unloadableRow(const Connection& db)
{
	// A row past the bound is measured only: SQLite reads a blob's length
	// from the record's header, and the blob itself is never fetched.
	const std::string select = "SELECT id, length(obj), CASE WHEN length(obj) <= " + std::to_string(kMaxRowBytes) +
		" THEN obj END FROM objs ORDER BY id;";
	Query rows(db, select.c_str());
	while (rows.step()) {
		sqlite3_int64 id = sqlite3_column_int64(rows.stmt(), 0);
		std::string row = "a row " + std::to_string(id);
		if (id <= 0 || id > sqlite3_int64(UINT32_MAX))
			return row + " with an id out of range";
		// A text column counts characters: its bytes are counted again once read.
		size_t length = size_t(sqlite3_column_int64(rows.stmt(), 1));
		const void* data = length > kMaxRowBytes ? nullptr : sqlite3_column_blob(rows.stmt(), 2);
		if (data)
			length = size_t(sqlite3_column_bytes(rows.stmt(), 2));
		if (length > kMaxRowBytes)
			return row + " of " + std::to_string(length) + " bytes, more than the " + std::to_string(kMaxRowBytes) +
				" an object may take";
		zt::message object;
		zt::ParseError error = object.parse(std::string_view(static_cast<const char*>(data), data ? length : 0));
		if (error != zt::ParseError::None)
			return row + " that cannot be decoded: " + zt::parseErrorText(error);
		uint32_t objectId = object.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		if (objectId != uint32_t(id))
			return row +
				(objectId == zt::BADID ? " whose object carries no id"
									   : " whose object has the id " + std::to_string(objectId));
	}
	return rows.done() ? "" : "rows that cannot be read (" + db.error() + ")";
}

}  // namespace

bool databaseUsable(const std::string& dbPath, std::string* reason)
{
	Connection db(dbPath, SQLITE_OPEN_READWRITE);
	Query check(db, "PRAGMA quick_check;");
	std::string verdict = check.step() ? check.text(0) : "";
	bool ok = verdict == "ok";
	if (!ok && reason)
		*reason = verdict.empty() ? db.error() : verdict;
	return ok;
}

std::string stagedDatabaseRefusal(const std::string& dbPath)
{
	std::string reason;
	if (!databaseUsable(dbPath, &reason))
		return "is not usable: " + reason;
	Connection db(dbPath, SQLITE_OPEN_READWRITE);
	bool hasObjects = false;
	std::string own = foreignSchemaObject(db, hasObjects);
	if (!own.empty())
		return "holds " + own + " that the server does not make";
	if (!hasObjects)
		return "";
	std::string row = unloadableRow(db);
	return row.empty() ? "" : "has " + row;
}
