/*
 * Appends objects to a store's objs table through SQLite, with no server involved. Each row is an
 * object made by its type's interface, given an id and a name, then saved and flattened into a
 * blob. One flag carries success from step to step, so the first failure ends the loop and skips
 * COMMIT.
 */
#include "bench/written_store.h"

#include <sqlite3.h>

#include <vector>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "platform/courier/keys.h"

namespace bench {

namespace {

// The row the server stores for a new object of the type, every stored field saved.
std::string serverRow(const ObjectInterface& type, uint32_t id, const std::string& name)
{
	ref<BaseObject> object(type.create());
	object->id = id;
	object->name = name;
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{type.number()});
	object->save(row, MASK_STORE);
	return row.flatten();
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

bool writeNamedObjects(const std::string& dbPath, uint32_t type, uint32_t count)
{
	// Kept for the whole call, since iface comes from the registry and is used for each row.
	Common schema;
	const ObjectInterface* iface = ObjectBase::current()->byNumber(type);
	if (!iface)
		return false;
	sqlite3* db = nullptr;
	sqlite3_stmt* highest = nullptr;
	sqlite3_stmt* insert = nullptr;
	bool written = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
		sqlite3_prepare_v2(db, "SELECT coalesce(max(id), 9999) FROM objs;", -1, &highest, nullptr) == SQLITE_OK &&
		sqlite3_step(highest) == SQLITE_ROW &&
		sqlite3_prepare_v2(db, "INSERT INTO objs VALUES(?1, ?2);", -1, &insert, nullptr) == SQLITE_OK &&
		exec(db, "BEGIN;");
	// An empty table reads as 9999, so its first new id is 10000.
	const uint32_t firstId = written ? uint32_t(sqlite3_column_int64(highest, 0)) + 1 : 0;
	for (uint32_t i = 0; written && i < count; i++) {
		std::string row = serverRow(*iface, firstId + i, iface->name() + " " + std::to_string(i));
		sqlite3_bind_int64(insert, 1, firstId + i);
		sqlite3_bind_blob(insert, 2, row.data(), int(row.size()), SQLITE_TRANSIENT);
		written = sqlite3_step(insert) == SQLITE_DONE;
		// A stepped statement must be reset before it can be bound again.
		sqlite3_reset(insert);
	}
	written = written && exec(db, "COMMIT;");
	sqlite3_finalize(highest);
	sqlite3_finalize(insert);
	// Closing without COMMIT rolls the open transaction back, so a failed run adds no rows.
	sqlite3_close(db);
	return written;
}

}  // namespace bench
