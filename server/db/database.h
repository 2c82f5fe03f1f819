// The server's database: the file "wardex.db" in the data directory with its
// schema, the config and select connections and their workers, the one open
// write transaction that every main-thread write is appended to and that is
// committed every 10 seconds (the program's start may choose another period)
// or as soon as its changes reach kCommitEarlyBytes, and the object row
// store the maps write to, which keeps one image per row until the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object/refobject.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/runner.h"
#include "server/db/db.h"
#include "server/db/db_objects.h"
#include "server/db/db_thread.h"
#include "server/db/db_transaction.h"
#include "server/db/pending_rows.h"

constexpr const char* kDatabaseFileName = "wardex.db";
constexpr uint32_t kDatabaseSchemaVersion = 2;
constexpr uint32_t kDatabasePageSize = 4096;
constexpr uint32_t kCommitPeriodMs = 10000;
constexpr uint32_t kMinCommitPeriodMs = 100;

// The period of the commit timer of every database made from now on; the
// program sets it once at its start (its tests wait on shorter ones). Values
// below kMinCommitPeriodMs are raised to it.
void setCommitPeriodMs(uint32_t ms);
uint32_t commitPeriodMs();
constexpr size_t kWriteTransactionReserve = 65536;
// The changes of the open write transaction that start its commit before the
// period ends. A writer that reaches it while the commit before is still
// being written waits for the disk, so that at most about twice this waits
// in memory, however fast the writers are.
constexpr uint64_t kCommitEarlyBytes = 4u << 20;

// The tables and indexes of schema version 2 (what a new file gets).
extern const char* const kDatabaseSchema;
// The same statements with "IF NOT EXISTS": they add what a file lacks.
std::string databaseSchemaIfMissing();

class ServerDatabase {
public:
	using StatusReporter = std::function<void(const std::string& text)>;

	// runner nullptr: the process runner (workers' wake-ups, commit timer).
	explicit ServerDatabase(zt::ThinRunner* runner = nullptr);
	~ServerDatabase();  // closes
	ServerDatabase(const ServerDatabase&) = delete;
	ServerDatabase& operator=(const ServerDatabase&) = delete;

	// Opens (creating it when missing) dataDir/wardex.db: page size 4096,
	// the schema and user_version 2 in one transaction on a file at
	// user_version 0 (tables it already holds are kept when they are the
	// schema's own), WAL, both connections and workers, the first write
	// transaction. False after reporting "open db: <reason>" through the
	// status reporter, with everything released.
	bool open(const std::string& dataDir);
	// Commits what the open write transaction holds, waits for both workers
	// and releases the connections. Closing a closed database does nothing.
	void close();
	bool isOpen() const { return configThread_ != nullptr; }

	// Arms the commit timer (the server calls it once the maps are loaded).
	void startCommitTimer();
	// The timer's body: re-arms, and when the open write transaction holds
	// more than its BEGIN, ends it with COMMIT, queues it on the "config"
	// worker and opens the next one.
	void commitTick();
	// Commits the open write transaction at once and waits until the
	// worker has written it (and everything queued before it); nothing
	// while closed or after a failed commit.
	void commitNow();

	// Object rows, held (one image per row, the newest) until the open write
	// transaction commits, when they are appended to it; nothing while
	// closed. A blob above MAX_MSG_LEN is an internal fault. A change that
	// brings the pending changes to kCommitEarlyBytes commits them at once.
	void writeRow(uint32_t id, std::string flattened);
	void deleteRow(uint32_t id);
	// Calls fn for every committed row of objs in ascending id. Runs on the
	// main thread at start, while nothing is queued on the select worker,
	// through a connection of its own. False when reading failed (or closed).
	bool readObjectRows(const std::function<void(uint32_t id, std::string_view blob)>& fn);

	// The open write transaction, for other writers (outages, chart values);
	// nullptr while closed.
	DBTransaction* writeTransaction() const { return write_.get(); }
	// Whether the open write transaction holds more than its BEGIN, or
	// object rows wait for it.
	bool hasPendingWrites() const;
	// The bytes of the changes waiting for the open write transaction's
	// commit (its statements and the object rows held for it).
	uint64_t pendingWriteBytes() const;
	// The object rows held for the open write transaction's commit.
	size_t pendingRowCount() const { return rows_.count(); }
	// The object rows written or deleted that no completed commit holds yet:
	// those of the open write transaction and of the commits still queued.
	// After a failed commit, the changes clients were told of and that are
	// lost.
	uint64_t uncommittedChanges() const { return queuedChanges_ + openChanges_; }

	void setStatusReporter(StatusReporter reporter) { status_ = std::move(reporter); }
	// Runs after each completed commit, on the main thread.
	void addCommitCallback(std::function<void()> fn) { commitCallbacks_.push_back(std::move(fn)); }

	uint32_t openSequence() const { return openSequence_; }
	uint32_t completedCommits() const { return completedCommits_; }
	// user_version found at open: 0 = the schema was created, 1 = an older
	// row format the server migrates, 2 = current.
	uint32_t foundSchemaVersion() const { return foundVersion_; }
	// The page size found at open, and the journal mode SQLite reported in
	// force while it was changed ("" when it needed no change).
	uint32_t foundPageSize() const { return foundPageSize_; }
	const std::string& pageSizeJournalMode() const { return pageSizeJournalMode_; }

	DB* configDb() const { return configDb_.get(); }
	DB* selectDb() const { return selectDb_.get(); }
	DBThread* configThread() const { return configThread_.get(); }
	DBThread* selectThread() const { return selectThread_.get(); }

	// Registered statements of the config connection.
	uint32_t beginStatement() const { return begin_; }
	uint32_t commitStatement() const { return commit_; }
	uint32_t insertObjectStatement() const { return insertObject_; }
	uint32_t deleteObjectStatement() const { return deleteObject_; }

private:
	bool fail(DB* db, const std::string& what);
	bool createSchema();
	bool changePageSize();
	void newWriteTransaction();
	// Appends the held object rows and COMMIT, and ends the program.
	void closeWriteTransaction();
	// Queues the open write transaction's commit and opens the next one.
	void queueCommit();
	// The early commit of a transaction whose changes reached the bound.
	void commitWhenFull();
	void report(const std::string& text);

	zt::ThinRunner* runner_;
	StatusReporter status_;
	std::vector<std::function<void()>> commitCallbacks_;
	ref<DB> configDb_;
	ref<DB> selectDb_;
	ref<DBThread> configThread_;
	ref<DBThread> selectThread_;
	ref<DBTransaction> write_;
	PendingRows rows_;  // object rows of write_, appended at its commit
	size_t beginSize_ = 0;
	uint64_t openChanges_ = 0;    // object rows in write_
	uint64_t queuedChanges_ = 0;  // object rows in commits queued and not completed
	uint32_t commitPeriodMs_ = commitPeriodMs();
	zt::Timer commitTimer_;
	uint32_t begin_ = 0, commit_ = 0, insertObject_ = 0, deleteObject_ = 0;
	uint32_t openSequence_ = 0;
	uint32_t completedCommits_ = 0;
	uint32_t foundVersion_ = 0;
	uint32_t foundPageSize_ = 0;
	std::string pageSizeJournalMode_;
};

// The maps' row store on the server's database.
class DatabaseRowStore : public ObjectRowStore {
public:
	explicit DatabaseRowStore(ServerDatabase& database) : database_(database) {}
	void writeRow(uint32_t id, std::string flattened) override;
	void deleteRow(uint32_t id) override;
	void commitNow() override;
	// Every committed row that parses, in ascending id (what the maps'
	// loadRow takes at start); a row that does not parse is logged and
	// skipped. False when the rows could not be read.
	bool forEach(const std::function<void(uint32_t id, const zt::message& row)>& fn);

private:
	ServerDatabase& database_;
};
