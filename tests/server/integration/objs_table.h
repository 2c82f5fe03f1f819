// A store's objs table written with the SQLite library before wardex opens
// it: rows as the server writes them, a flattened message each.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/courier/message.h"

namespace wardex::test {

// The objs table at path with count rows, the i-th rowOf(i, id) under its
// id; false when SQLite refused any of it.
inline bool writeObjsTable(const std::string& path, uint32_t count,
	const std::function<zt::message(uint32_t i, uint32_t& id)>& rowOf)
{
	sqlite3* db = nullptr;
	bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
		sqlite3_exec(db, "CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2; BEGIN;", nullptr,
			nullptr, nullptr) == SQLITE_OK;
	sqlite3_stmt* insert = nullptr;
	ok = ok && sqlite3_prepare_v2(db, "INSERT INTO objs VALUES(?1, ?2);", -1, &insert, nullptr) == SQLITE_OK;
	for (uint32_t i = 0; ok && i < count; i++) {
		uint32_t id = 0;
		std::string blob = rowOf(i, id).flatten();
		sqlite3_bind_int64(insert, 1, id);
		sqlite3_bind_blob(insert, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
		ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
	}
	sqlite3_finalize(insert);
	ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(db);
	return ok;
}

}  // namespace wardex::test
