#include "server/db/db.h"

#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/object/check.h"
#include "platform/courier/lstream.h"

namespace {

std::mutex liveMutex;
uint32_t liveDBs = 0;  // guarded by liveMutex

// SQLite's own error log; it may run on any thread.
void sqliteLogger(void*, int code, const char* message)
{
	zt::logWarning({}, "DBERRLOG: " + std::to_string(code) + " " + (message ? message : ""));
}

// Creates file with mode 0600 unless it exists; false when it was not made.
bool createPrivateFile(const std::string& file)
{
	int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	(void)::fchmod(fd, 0600);  // exactly 0600 whatever the umask
	::close(fd);
	return true;
}

// The database file and its journals are private (0600). A missing file is
// made here with that mode, its -wal and -shm with it, before any connection
// exists; SQLite gives the journals it makes later the mode of the database
// file. A file that exists is never opened here: closing a descriptor drops
// every POSIX lock the process holds on the file, those of live connections
// included, and another process opening the file would then take itself for
// its last user and delete the live WAL. An existing file only gets its mode
// set by name.
void makeFilesPrivate(const std::string& path)
{
	if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0)
		return;
	if (!createPrivateFile(path)) {
		(void)::chmod(path.c_str(), 0600);  // sqlite3_open_v2 reports a file it cannot open
		return;
	}
	for (const char* journal : {"-wal", "-shm"})
		createPrivateFile(path + journal);
}

}  // namespace

void DB::configureLibrary()
{
	// Once per process, before any connection of any part of it: the
	// library refuses configuration once initialised, and shutting it down
	// between uses would let a later open run unconfigured.
	static std::once_flag once;
	std::call_once(once, [] {
		auto say = [](const std::string& text) { zt::logError({}, "DB: " + text); };
		if (int rc = sqlite3_config(SQLITE_CONFIG_SERIALIZED))
			say(std::string("config(SQLITE_CONFIG_SERIALIZED): ") + sqlite3_errstr(rc));
		if (int rc = sqlite3_config(SQLITE_CONFIG_LOG, sqliteLogger, nullptr))
			say(std::string("config(SQLITE_CONFIG_LOG): ") + sqlite3_errstr(rc));
		if (int rc = sqlite3_enable_shared_cache(1))
			say(std::string("sqlite3_enable_shared_cache(1): ") + sqlite3_errstr(rc));
		if (int rc = sqlite3_initialize())
			say(std::string("initialize: ") + sqlite3_errstr(rc));
		zt::logDebug({}, "DB: threadsafe: " + std::to_string(sqlite3_threadsafe()));
	});
}

DB::DB()
{
	configureLibrary();
	std::lock_guard<std::mutex> lock(liveMutex);
	liveDBs++;
}

DB::~DB()
{
	for (sqlite3_stmt* stmt : prepared_)
		sqlite3_finalize(stmt);
	if (db_) {
		if (int rc = sqlite3_close(db_))
			log(zt::LogLevel::Warning, std::string("close: ") + sqlite3_errstr(rc));
		db_ = nullptr;
	}
	std::lock_guard<std::mutex> lock(liveMutex);
	if (--liveDBs == 0) {
		// PRAGMA temp_store_directory keeps its text in a global of the
		// library that nothing else frees; with no connection left it is ours
		// to release.
		sqlite3_free(sqlite3_temp_directory);
		sqlite3_temp_directory = nullptr;
	}
}

uint32_t DB::liveCount()
{
	std::lock_guard<std::mutex> lock(liveMutex);
	return liveDBs;
}

std::string DB::logPrefix() const
{
	const char* file = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
	return std::string("DB ") + (file ? file : "?") + ": ";
}

void DB::log(zt::LogLevel level, const std::string& text) const { zt::logLine(level, {}, logPrefix() + text); }

int DB::open(const std::string& path, Users users)
{
	makeFilesPrivate(path);
	const int locking = users == Users::OneThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
	int rc = sqlite3_open_v2(path.c_str(), &db_,
		SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | locking | SQLITE_OPEN_PRIVATECACHE, nullptr);
	if (rc != SQLITE_OK) {
		log(zt::LogLevel::Error, std::string("open: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
		sqlite3_close(db_);
		db_ = nullptr;
		return rc;
	}
	sqlite3_extended_result_codes(db_, 1);
	sqlite3_busy_timeout(db_, DB_BUSY_TIMEOUT_MS);
	statements_.reserve(MAX_REGISTERED_STATEMENTS);
	packers_.reserve(MAX_REGISTERED_OUTPUT_OBJECT_TYPES);
	return SQLITE_OK;
}

int DB::exec(const std::string& sql)
{
	log(zt::LogLevel::Debug, "exec " + sql);
	char* message = nullptr;
	int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
	if (message) {
		log(zt::LogLevel::Error, std::string("exec ") + message);
		sqlite3_free(message);
	}
	if (rc != SQLITE_OK)
		log(zt::LogLevel::Error, std::string("exec ") + sqlite3_errstr(rc));
	return rc;
}

sqlite3_stmt* DB::prepare(const std::string& sql)
{
	sqlite3_stmt* stmt = nullptr;
	int err = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
	WDX_ASSERT(err == SQLITE_OK);
	prepared_.insert(stmt);
	return stmt;
}

uint32_t DB::registerStatement(const std::string& sql)
{
	uint32_t id = statementCount();
	WDX_ASSERT(id < MAX_REGISTERED_STATEMENTS);
	statements_.push_back(prepare(sql));
	return id;
}

uint32_t DB::registerOutputObjectType(DBObjectPacker packer)
{
	uint32_t id = packerCount();
	WDX_ASSERT(id < MAX_REGISTERED_OUTPUT_OBJECT_TYPES);
	packers_.push_back(packer);
	return id;
}

sqlite3_stmt* DB::statement(uint32_t index) const
{
	WDX_ASSERT(index < statements_.size());
	return statements_[index];
}

DBObjectPacker DB::packer(uint32_t index) const
{
	WDX_ASSERT(index < packers_.size());
	return packers_[index];
}

uint32_t DB::getPragmaValueInt(const std::string& name)
{
	sqlite3_stmt* stmt = prepare("PRAGMA " + name);
	uint32_t value = kPragmaFailed;
	int rc = sqlite3_step(stmt);
	if (rc == SQLITE_ROW)
		value = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
	else
		log(zt::LogLevel::Warning, "getPragmaValueInt " + name + ": " + sqlite3_errstr(rc));
	sqlite3_reset(stmt);
	return value;
}

int DB::setTempStoreDirectory(const std::string& dir)
{
	return exec(sqlText("PRAGMA temp_store_directory = %Q;", dir.c_str()));
}

std::string sqlText(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	char* text = sqlite3_vmprintf(format, args);
	va_end(args);
	WDX_ASSERT(text != nullptr);  // only when out of memory
	std::string result(text);
	sqlite3_free(text);
	return result;
}

DbQuery::DbQuery(DB* db, const std::string& sql, const std::string& name, DBObjectPacker packer)
	: sql_(sql),
	  name_(name),
	  statementIndex_(db->registerStatement(sql)),
	  outputType_(db->registerOutputObjectType(packer))
{
}
