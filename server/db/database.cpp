// Opening, creating and closing the server's database, the periodic commit
// of the open write transaction, and the object rows.
#include "server/db/database.h"

#include <atomic>

#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/log/source_log.h"

const char* const kDatabaseSchema =
	"CREATE TABLE objs (\n  id integer primary key,\n  obj blob\n);\n"
	"CREATE TABLE outages (\n  timeAndServiceID integer primary key,\n  serviceID integer,\n"
	"  deviceID integer,\n  mapID integer,\n  time integer,\n  status integer,\n  duration integer\n);\n"
	"CREATE INDEX outages_idx_serviceID_time ON outages(serviceID, time);\n"
	"CREATE INDEX outages_idx_deviceID_time ON outages(deviceID, timeAndServiceID);\n"
	"CREATE INDEX outages_idx_mapID_time ON outages(mapID, timeAndServiceID);\n"
	"CREATE TABLE chart_values_raw (\n  sourceIDandTime integer primary key,\n  value\n);\n"
	"CREATE TABLE chart_values_10min (\n  sourceIDandTime integer primary key,\n  value\n);\n"
	"CREATE TABLE chart_values_2hour (\n  sourceIDandTime integer primary key,\n  value\n);\n"
	"CREATE TABLE chart_values_1day (\n  sourceIDandTime integer primary key,\n  value\n);\n";

namespace {

using zt::LogLevel;

// The first column of "PRAGMA <name>;" as text; "" when it cannot be read.
std::string pragmaText(DB* db, const char* name)
{
	sqlite3_stmt* stmt = nullptr;
	std::string sql = std::string("PRAGMA ") + name + ";";
	if (sqlite3_prepare_v2(db->handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
		return {};
	std::string value;
	if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
		value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
	sqlite3_finalize(stmt);
	return value;
}

// The statements of the schema text, each without its ';', with the name of
// the table or index it makes.
struct SchemaStatement {
	std::string name;
	std::string sql;
};

std::vector<SchemaStatement> schemaStatements()
{
	std::vector<SchemaStatement> statements;
	const std::string text = kDatabaseSchema;
	for (size_t at = 0, end; (end = text.find(";\n", at)) != std::string::npos; at = end + 2) {
		std::string sql = text.substr(at, end - at);
		size_t name = sql.find(' ', sql.find(' ') + 1) + 1;  // after "CREATE TABLE " / "CREATE INDEX "
		statements.push_back({sql.substr(name, sql.find_first_of(" (", name) - name), sql});
	}
	return statements;
}

// The SQL SQLite keeps for the table or index of that name; "" when none.
std::string storedSql(DB* db, const std::string& name)
{
	sqlite3_stmt* stmt = nullptr;
	if (sqlite3_prepare_v2(db->handle(), "SELECT sql FROM sqlite_master WHERE name = ?1;", -1, &stmt, nullptr) !=
		SQLITE_OK)
		return {};
	sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
	std::string sql;
	if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
		sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
	sqlite3_finalize(stmt);
	return sql;
}

// Set once by the program's start, read by every database made after it.
std::atomic<uint32_t> commitPeriod{kCommitPeriodMs};

}  // namespace

void setCommitPeriodMs(uint32_t ms) { commitPeriod = ms < kMinCommitPeriodMs ? kMinCommitPeriodMs : ms; }

uint32_t commitPeriodMs() { return commitPeriod; }

std::string databaseSchemaIfMissing()
{
	std::string sql;
	for (const SchemaStatement& s : schemaStatements()) {
		size_t name = s.sql.find(s.name);
		sql += s.sql.substr(0, name) + "IF NOT EXISTS " + s.sql.substr(name) + ";\n";
	}
	return sql;
}

ServerDatabase::ServerDatabase(zt::ThinRunner* runner) : runner_(runner), commitTimer_([this] { commitTick(); }, runner)
{
}

ServerDatabase::~ServerDatabase() { close(); }

void ServerDatabase::report(const std::string& text)
{
	if (status_)
		status_(text);
}

bool ServerDatabase::fail(DB* db, const std::string& what)
{
	std::string reason = what;
	if (reason.empty())
		reason = db && db->handle() ? sqlite3_errmsg(db->handle()) : "cannot open";
	report("open db: " + reason);
	close();
	return false;
}

bool ServerDatabase::open(const std::string& dataDir)
{
	if (isOpen())
		return true;
	sayServer(LogLevel::Debug, "open db");
	std::string dir = dataDir;
	if (dir.empty() || dir.back() != '/')
		dir += '/';

	configDb_ = new DB;
	if (configDb_->open(dir + kDatabaseFileName) != SQLITE_OK)
		return fail(configDb_.get(), "");
	// The folder name is quoted by sqlText, so any name is safe.
	if (configDb_->setTempStoreDirectory(dir) != SQLITE_OK)
		return fail(configDb_.get(), "");

	foundPageSize_ = configDb_->getPragmaValueInt("page_size");
	pageSizeJournalMode_.clear();
	if (foundPageSize_ == DB::kPragmaFailed)
		return fail(configDb_.get(), "");
	if (foundPageSize_ < kDatabasePageSize && !changePageSize())
		return false;

	foundVersion_ = configDb_->getPragmaValueInt("user_version");
	if (foundVersion_ == DB::kPragmaFailed) {
		sayServer(LogLevel::Error, "get schema version failed");
		return fail(configDb_.get(), "");
	}
	if (foundVersion_ == 0 && !createSchema())
		return false;
	for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;", "PRAGMA temp_store=MEMORY;"})
		if (configDb_->exec(pragma) != SQLITE_OK)
			return fail(configDb_.get(), "");

	begin_ = configDb_->registerStatement("BEGIN;");
	commit_ = configDb_->registerStatement("COMMIT;");
	insertObject_ = configDb_->registerStatement("INSERT OR REPLACE INTO objs VALUES(?1, ?2);");
	deleteObject_ = configDb_->registerStatement("DELETE FROM objs WHERE id = ?1;");
	configThread_ = new DBThread(configDb_.get(), "config", runner_);
	newWriteTransaction();

	selectDb_ = new DB;
	if (selectDb_->open(dir + kDatabaseFileName) != SQLITE_OK)
		return fail(selectDb_.get(), "");
	selectThread_ = new DBThread(selectDb_.get(), "select", runner_);
	sayServer(LogLevel::Debug, "open db ok");
	return true;
}

// The tables and user_version 2 in one transaction, so that a kill part-way
// leaves the file as it was. A file that a kill left half-made by a build that
// created them one at a time (some tables, user_version still 0) is finished,
// as long as what it holds is exactly what the schema makes.
bool ServerDatabase::createSchema()
{
	std::string sql = "BEGIN;\n" + databaseSchemaIfMissing() +
		sqlText("PRAGMA user_version=%u;", kDatabaseSchemaVersion);
	if (configDb_->exec(sql) != SQLITE_OK) {
		sayServer(LogLevel::Error, "could not set schema");
		std::string reason = sqlite3_errmsg(configDb_->handle());
		configDb_->exec("ROLLBACK;");
		return fail(configDb_.get(), reason);
	}
	for (const SchemaStatement& s : schemaStatements())
		if (storedSql(configDb_.get(), s.name) != s.sql) {
			sayServer(LogLevel::Error, "could not set schema");
			configDb_->exec("ROLLBACK;");
			return fail(configDb_.get(), "the file holds another " + s.name);
		}
	if (configDb_->exec("COMMIT;") != SQLITE_OK) {
		std::string reason = sqlite3_errmsg(configDb_->handle());
		configDb_->exec("ROLLBACK;");
		return fail(configDb_.get(), reason);
	}
	return true;
}

// The page size of a file with content changes only with a VACUUM, and not in
// WAL mode. The rollback journal stays on (DELETE) so that a kill during the
// VACUUM leaves the old file intact.
bool ServerDatabase::changePageSize()
{
	sayServer(LogLevel::Info,
		"set db page size " + std::to_string(foundPageSize_) + "->" + std::to_string(kDatabasePageSize));
	if (configDb_->exec("PRAGMA journal_mode=DELETE;") != SQLITE_OK)
		return fail(configDb_.get(), "");
	pageSizeJournalMode_ = pragmaText(configDb_.get(), "journal_mode");
	if (pageSizeJournalMode_ != "delete")
		return fail(configDb_.get(), "journal mode " + pageSizeJournalMode_ + " during page size change");
	if (configDb_->exec(sqlText("PRAGMA page_size=%u;", kDatabasePageSize)) != SQLITE_OK)
		return fail(configDb_.get(), "");

	uint32_t vacuum = configDb_->registerStatement("VACUUM;");
	ref<DBThread> worker = new DBThread(configDb_.get(), "vacuum", runner_);
	ref<DBTransaction> t = new DBTransaction("vacuum", 1, 64000);
	DBTransaction::addStatement(t->params, static_cast<uint8_t>(vacuum), dbprog::kNoOutput);
	DBTransaction::end(t->params);
	worker->queue(t.get());
	// Whether it succeeded is not looked at: a file that keeps its small
	// pages still works, only slower.
	worker->finish([this](const std::string& text) { report(text); }, "vacuuming after page size change");
	return true;
}

void ServerDatabase::newWriteTransaction()
{
	write_ = new DBTransaction("", kWriteTransactionReserve, 0);
	DBTransaction::addStatement(write_->params, static_cast<uint8_t>(begin_), dbprog::kNoOutput);
	beginSize_ = write_->params.size();
	openChanges_ = 0;
}

bool ServerDatabase::hasPendingWrites() const
{
	return write_ && (write_->params.size() != beginSize_ || !rows_.empty());
}

uint64_t ServerDatabase::pendingWriteBytes() const
{
	return write_ ? write_->params.size() - beginSize_ + rows_.programBytes() : 0;
}

void ServerDatabase::startCommitTimer()
{
	if (isOpen())
		commitTimer_.start(std::chrono::milliseconds(commitPeriodMs_));
}

void ServerDatabase::commitTick()
{
	if (!isOpen())
		return;
	commitTimer_.start(std::chrono::milliseconds(commitPeriodMs_));
	if (hasPendingWrites())
		queueCommit();
}

void ServerDatabase::commitNow()
{
	if (!isOpen() || configThread_->failure() != 0)
		return;
	if (hasPendingWrites())
		queueCommit();
	configThread_->waitUntilWritten();
}

void ServerDatabase::closeWriteTransaction()
{
	rows_.moveTo(write_->params, static_cast<uint8_t>(insertObject_), static_cast<uint8_t>(deleteObject_));
	DBTransaction::addStatement(write_->params, static_cast<uint8_t>(commit_), dbprog::kNoOutput);
	DBTransaction::end(write_->params);
}

void ServerDatabase::queueCommit()
{
	closeWriteTransaction();
	uint64_t changes = openChanges_;
	queuedChanges_ += changes;
	write_->completion = [this, changes](DBTransaction*) {
		queuedChanges_ -= changes;
		completedCommits_++;
		// A copy: a callback may add another.
		auto callbacks = commitCallbacks_;
		for (auto& fn : callbacks)
			fn();
	};
	configThread_->queue(write_.get());
	newWriteTransaction();
	openSequence_++;
}

// Commits before the period ends once the changes reach the bound. A commit
// before it that is still on its way to the disk is waited for first: a
// writer faster than the disk is held back, rather than have its changes pile
// up in commits queued one after another. A worker that failed takes nothing
// more: the server stops on it.
void ServerDatabase::commitWhenFull()
{
	if (pendingWriteBytes() < kCommitEarlyBytes || configThread_->failure() != 0)
		return;
	if (configThread_->pendingCount() != 0) {
		configThread_->waitUntilWritten();
		if (!isOpen() || configThread_->failure() != 0)
			return;
	}
	queueCommit();
}

void ServerDatabase::close()
{
	commitTimer_.stop();
	if (write_ && hasPendingWrites() && configThread_) {
		closeWriteTransaction();
		configThread_->queue(write_.get());
	}
	rows_ = PendingRows();
	write_ = nullptr;
	auto progress = [this](const std::string& text) { report(text); };
	if (selectThread_)
		selectThread_->finish(progress, "waiting for db accesses to finish");
	selectThread_ = nullptr;
	if (configThread_)
		configThread_->finish(progress, "waiting for config changes to flush");
	configThread_ = nullptr;
	selectDb_ = nullptr;
	configDb_ = nullptr;
}

void ServerDatabase::writeRow(uint32_t id, std::string flattened)
{
	if (!write_)
		return;
	rows_.set(id, std::move(flattened));
	openChanges_++;
	commitWhenFull();
}

void ServerDatabase::deleteRow(uint32_t id)
{
	if (!write_)
		return;
	rows_.set(id, std::nullopt);
	openChanges_++;
	commitWhenFull();
}

bool ServerDatabase::readObjectRows(const std::function<void(uint32_t id, std::string_view blob)>& fn)
{
	if (!selectDb_ || !selectThread_ || selectThread_->pendingCount() != 0)
		return false;
	// The rows are read on this thread alone, through a connection of its
	// own that SQLite does not lock on every call. One pass over every row
	// in order gains nothing from the page cache: it runs with a small one,
	// so that the store's pages do not all stay in memory while the objects
	// are made from them.
	const char* file = sqlite3_db_filename(selectDb_->handle(), "main");
	ref<DB> reader(new DB);
	if (!file || reader->open(file, DB::Users::OneThread) != SQLITE_OK)
		return false;
	reader->exec("PRAGMA cache_size=-256;");
	sqlite3_stmt* stmt = reader->prepare("SELECT id, obj FROM objs ORDER BY id;");
	int rc;
	while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
		uint32_t id = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
		// The row is read where SQLite holds it, valid until the next step.
		const void* data = sqlite3_column_blob(stmt, 1);
		int length = sqlite3_column_bytes(stmt, 1);
		fn(id,
			data && length > 0 ? std::string_view(static_cast<const char*>(data), size_t(length)) : std::string_view());
	}
	if (rc != SQLITE_DONE) {
		zt::logError({}, reader->logPrefix() + "read objs: " + sqlite3_errstr(rc));
		return false;
	}
	return true;
}

void DatabaseRowStore::writeRow(uint32_t id, std::string flattened) { database_.writeRow(id, std::move(flattened)); }

void DatabaseRowStore::deleteRow(uint32_t id) { database_.deleteRow(id); }

void DatabaseRowStore::commitNow() { database_.commitNow(); }

bool DatabaseRowStore::forEach(const std::function<void(uint32_t id, const zt::message& row)>& fn)
{
	return database_.readObjectRows([&](uint32_t id, std::string_view blob) {
		zt::message row;
		if (row.parse(blob) != zt::ParseError::None) {
			zt::logWarning({}, "objs row " + std::to_string(id) + " does not parse, skipped");
			return;
		}
		fn(id, row);
	});
}
