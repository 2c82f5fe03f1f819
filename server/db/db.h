// DB: one SQLite connection of the server, with the two numbered tables that
// transaction programs refer to (registered statements and output packers).
// Opening, exec, prepare and registration run on the main thread; the
// registered statements are then bound and stepped only by the connection's
// worker (db_thread.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/object/refobject.h"
#include "platform/courier/lstream.h"

// Both limits keep the byte values 100 (no output) and 200 (end of program)
// free in the one-byte fields of a transaction program.
constexpr uint32_t MAX_REGISTERED_STATEMENTS = 200;
constexpr uint32_t MAX_REGISTERED_OUTPUT_OBJECT_TYPES = 100;

// How long a connection waits for a lock held by the other one.
constexpr int DB_BUSY_TIMEOUT_MS = 5000;

// Packs the row the statement is on into dest; returns the bytes written, or
// 0 when the row does not fit in room bytes.
using DBObjectPacker = uint32_t (*)(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt);

class DB : public RefObject {
public:
	DB();
	~DB() override;
	DB(const DB&) = delete;
	DB& operator=(const DB&) = delete;

	// Who uses the connection: the main thread and its worker (SQLite locks
	// it on every call), or only the thread that opened it, which spares a
	// lock and an unlock on each call, four pairs for each row a read steps
	// through.
	enum class Users { MainAndWorker, OneThread };

	// Opens the database file, made with mode 0600 (and its journals with
	// it) when it is missing; an existing file is never opened outside
	// SQLite, so other connections' locks stay. Returns the SQLite result
	// code; on failure the connection stays closed.
	int open(const std::string& path, Users users = Users::MainAndWorker);
	bool isOpen() const { return db_ != nullptr; }
	sqlite3* handle() const { return db_; }

	// Runs one or more ';'-separated statements of our own text; never give it
	// text from outside (see sqlText).
	int exec(const std::string& sql);
	// A statement that does not prepare is a programming fault (internal check).
	sqlite3_stmt* prepare(const std::string& sql);
	uint32_t registerStatement(const std::string& sql);
	uint32_t registerOutputObjectType(DBObjectPacker packer);
	sqlite3_stmt* statement(uint32_t index) const;
	DBObjectPacker packer(uint32_t index) const;
	uint32_t statementCount() const { return static_cast<uint32_t>(statements_.size()); }
	uint32_t packerCount() const { return static_cast<uint32_t>(packers_.size()); }

	static constexpr uint32_t kPragmaFailed = 0xffffffff;
	// "PRAGMA <name>" (name is one of our own constants); the first column of
	// the first row, or kPragmaFailed.
	uint32_t getPragmaValueInt(const std::string& name);
	// Where SQLite puts its temporary files; the directory's name is quoted
	// into the statement, so any name is safe.
	int setTempStoreDirectory(const std::string& dir);

	// "DB <file>: ", or "DB ?: " without a connection.
	std::string logPrefix() const;

	// Number of DB objects alive in the process.
	static uint32_t liveCount();
	// Configures the SQLite library for this process (serialized, our error
	// log); every part of the process calls it before opening a database.
	static void configureLibrary();

private:
	void log(zt::LogLevel level, const std::string& text) const;

	sqlite3* db_ = nullptr;
	std::set<sqlite3_stmt*> prepared_;  // finalized at destruction
	std::vector<sqlite3_stmt*> statements_;
	std::vector<DBObjectPacker> packers_;
};

// sqlite3_mprintf with its quoting conversions (%q, %Q, %w) into a string:
// the only way text from outside reaches SQL.
std::string sqlText(const char* format, ...);

// A registered query: its statement and packer on one connection; the name
// becomes the name of the transactions that run it.
class DbQuery : public RefObject {
public:
	DbQuery(DB* db, const std::string& sql, const std::string& name, DBObjectPacker packer);

	const std::string& sql() const { return sql_; }
	const std::string& name() const { return name_; }
	uint32_t statementIndex() const { return statementIndex_; }
	uint32_t outputType() const { return outputType_; }

private:
	std::string sql_;
	std::string name_;
	uint32_t statementIndex_;
	uint32_t outputType_;
};
