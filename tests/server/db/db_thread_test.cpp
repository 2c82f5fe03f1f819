// Database workers against a real file: programs run on the worker, their
// completions on the main thread in queue order, and a failure stops the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/db/db.h"
#include "server/db/db_thread.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace {

// Packs the first column as a u32.
uint32_t packId(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt)
{
	// Returning 0 tells the caller that the row did not fit, and nothing is written then.
	if (room < 4)
		return 0;
	uint32_t id = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
	std::memcpy(dest, &id, 4);
	return 4;
}

std::vector<uint32_t> unpackIds(const std::vector<uint8_t>& out)
{
	std::vector<uint32_t> ids(out.size() / 4);
	// An empty result skips the copy, as data() of an empty vector may be null and memcpy must not
	// be given a null pointer.
	if (!ids.empty())
		std::memcpy(ids.data(), out.data(), ids.size() * 4);
	return ids;
}

class DbThreadTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(db->open(root.path() + "/wardex.db"), SQLITE_OK);
		ASSERT_EQ(db->exec("CREATE TABLE objs(id INTEGER PRIMARY KEY, obj BLOB);"), SQLITE_OK);
		insertRow = db->registerStatement("INSERT INTO objs VALUES(?1, ?2);");
		selectIds = db->registerStatement("SELECT id FROM objs ORDER BY id;");
		idRows = db->registerOutputObjectType(packId);
		// Made last, so that the table, the statements and the packer are in place before the
		// worker can run a program that refers to them.
		thread = new DBThread(db.get(), "config", &runner);
	}

	bool runUntil(const std::function<bool()>& done) { return wardex::test::serveUntil(runner, done); }

	// Builds a one-row insert, without queueing it, whose completion notes the id and the thread
	// it ran on. The completion keeps completed as a bare pointer, so the vector must live until
	// it has run. Using an id twice breaks the primary key, which is how the tests provoke a
	// failure.
	ref<DBTransaction> insertTrans(uint32_t id, std::vector<uint32_t>* completed)
	{
		ref<DBTransaction> t = new DBTransaction("insert " + std::to_string(id), 64, 0);
		DBTransaction::addStatement(t->params, static_cast<uint8_t>(insertRow), dbprog::kNoOutput);
		DBTransaction::bindInt64(t->params, 1, id);
		DBTransaction::bindBlob(t->params, "row", 3);
		DBTransaction::end(t->params);
		t->completion = [this, id, completed](DBTransaction*) {
			completed->push_back(id);
			completionThreads.push_back(std::this_thread::get_id());
		};
		return t;
	}

	wardex::test::TestRoot root;
	// Declared before the database objects so that it outlives them; read
	// only once the worker has been joined.
	zt::LogCapture logText;
	// Members are destroyed in reverse order, so thread lets go before db and runner, both of
	// which it was given as plain pointers.
	zt::ThinRunner runner;
	ref<DB> db = new DB;
	ref<DBThread> thread;
	uint32_t insertRow = 0, selectIds = 0, idRows = 0;
	std::vector<std::thread::id> completionThreads;
};

TEST_F(DbThreadTest, EmptyProgramSucceedsAndCompletes)
{
	// The end mark is the whole program; no statement comes before it.
	ref<DBTransaction> t = new DBTransaction("empty", 1, 0);
	DBTransaction::end(t->params);
	bool done = false;
	t->completion = [&](DBTransaction*) { done = true; };
	thread->queue(t.get());
	ASSERT_TRUE(runUntil([&] { return done; }));
	EXPECT_EQ(t->result, 0);
	EXPECT_EQ(t->rows, 0u);
	EXPECT_EQ(thread->pendingCount(), 0u);
	EXPECT_EQ(thread->queuedBytes(), 0u);
}

TEST_F(DbThreadTest, ObjectRowReachesTheTable)
{
	std::vector<uint32_t> completed;
	// The ref returned by insertTrans dies with this statement while the program may run later, so
	// the queue has to hold a reference of its own.
	thread->queue(insertTrans(10050, &completed).get());

	ref<DBTransaction> q = new DBTransaction("ids", 8, 64);
	DBTransaction::addStatement(q->params, static_cast<uint8_t>(selectIds), static_cast<uint8_t>(idRows));
	DBTransaction::end(q->params);
	bool queried = false;
	q->completion = [&](DBTransaction*) { queried = true; };
	thread->queue(q.get());

	ASSERT_TRUE(runUntil([&] { return queried; }));
	EXPECT_EQ(completed, (std::vector<uint32_t>{10050}));
	// Nothing waits between the insert and the query: the single row is there because the worker
	// takes programs in queue order.
	EXPECT_EQ(q->rows, 1u);
	EXPECT_EQ(unpackIds(q->output), (std::vector<uint32_t>{10050}));
}

TEST_F(DbThreadTest, CompletionsRunOnTheMainThreadInQueueOrder)
{
	std::vector<uint32_t> completed, want;
	for (uint32_t id = 1; id <= 30; ++id) {
		thread->queue(insertTrans(id, &completed).get());
		want.push_back(id);
	}
	ASSERT_TRUE(runUntil([&] { return completed.size() == want.size(); }));
	EXPECT_EQ(completed, want);
	for (std::thread::id tid : completionThreads)
		EXPECT_EQ(tid, std::this_thread::get_id());
}

// A writer held back until the disk has taken what is queued: when the wait
// returns, every transaction has run and completed, in queue order, without
// the main loop turning; after a failure the wait returns too.
TEST_F(DbThreadTest, WaitingUntilWrittenCompletesEverythingQueued)
{
	struct Case {
		const char* what;
		std::vector<uint32_t> ids;
		std::vector<uint32_t> completed;
		bool fails;
	};
	const Case cases[] = {
		{"all pass", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, false},
		{"the third fails", {11, 12, 11, 13}, {11, 12}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A failure ends a worker for good, so each case gets its own. The table is shared, which
		// is why the second case starts at 11: 11 and 12 are stored, the repeated 11 breaks the
		// primary key and 13 never runs.
		thread = new DBThread(db.get(), "config", &runner);
		std::vector<uint32_t> completed;
		for (uint32_t id : c.ids)
			thread->queue(insertTrans(id, &completed).get());
		thread->waitUntilWritten();
		EXPECT_EQ(completed, c.completed);
		EXPECT_EQ(thread->failure() != 0, c.fails);
		// After a failure the counters need not be zero: what was queued behind the failed program
		// stays pending.
		if (!c.fails) {
			EXPECT_EQ(thread->pendingCount(), 0u);
			EXPECT_EQ(thread->queuedBytes(), 0u);
		}
		thread->waitUntilWritten();  // nothing queued: returns at once
	}
}

TEST_F(DbThreadTest, FailedTransactionEndsTheWorker)
{
	std::vector<uint32_t> completed;
	thread->queue(insertTrans(1, &completed).get());
	thread->queue(insertTrans(1, &completed).get());  // same key: fails
	thread->queue(insertTrans(3, &completed).get());
	// The failed transaction does not reach its completion, so the wait is on failure(). The
	// further turns of the runner give a completion that must not come the chance to show itself.
	ASSERT_TRUE(runUntil([&] { return thread->failure() != 0; }));
	for (int i = 0; i < 20; ++i)
		runner.step(false);

	// This is SQLite's extended result code; the plain SQLITE_CONSTRAINT would not say which kind
	// of constraint broke.
	EXPECT_EQ(thread->failure(), SQLITE_CONSTRAINT_PRIMARYKEY);
	EXPECT_EQ(completed, (std::vector<uint32_t>{1}));
	EXPECT_EQ(thread->pendingCount(), 1u);  // the third never ran

	thread->finish({}, "");
	EXPECT_NE(logText.text().find(" fail: constraint failed"), std::string::npos) << logText.text();
	sqlite3_stmt* count = db->prepare("SELECT count(*) FROM objs WHERE id = 3;");
	ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
	EXPECT_EQ(sqlite3_column_int(count, 0), 0);
	sqlite3_reset(count);
}

TEST_F(DbThreadTest, OutputKeepsOnlyTheRowsThatFit)
{
	std::vector<uint32_t> completed;
	for (uint32_t id = 1; id <= 5; ++id)
		thread->queue(insertTrans(id, &completed).get());
	struct Case {
		size_t room;
		std::vector<uint32_t> ids;
	};
	// An id takes 4 bytes. With room for 10 the third call finds 2 left and packId returns 0, so
	// two rows stay. A row that does not fit is no error: result is still 0 and rows counts the
	// packed ones.
	const Case cases[] = {
		{0, {}},
		{8, {1, 2}},
		{10, {1, 2}},  // the packer refuses the third row
		{20, {1, 2, 3, 4, 5}},
		{64, {1, 2, 3, 4, 5}},
	};
	for (const Case& c : cases) {
		ref<DBTransaction> q = new DBTransaction("ids", 8, c.room);
		DBTransaction::addStatement(q->params, static_cast<uint8_t>(selectIds), static_cast<uint8_t>(idRows));
		DBTransaction::end(q->params);
		bool done = false;
		q->completion = [&](DBTransaction*) { done = true; };
		thread->queue(q.get());
		ASSERT_TRUE(runUntil([&] { return done; })) << c.room;
		EXPECT_EQ(q->result, 0) << c.room;
		EXPECT_EQ(q->rows, c.ids.size()) << c.room;
		EXPECT_EQ(unpackIds(q->output), c.ids) << c.room;
	}
}

TEST_F(DbThreadTest, FinishRunsEverythingQueued)
{
	std::vector<uint32_t> completed;
	for (uint32_t id = 1; id <= 10; ++id)
		thread->queue(insertTrans(id, &completed).get());
	std::vector<std::string> progress;
	// The test never turns the runner itself, so finish alone has to drain the queue. The loop
	// below accepts any number of progress calls, none included.
	thread->finish([&](const std::string& text) { progress.push_back(text); }, "closing");
	for (const std::string& text : progress)
		EXPECT_EQ(text, "closing");  // under 1000 bytes queued: no count
	sqlite3_stmt* count = db->prepare("SELECT count(*) FROM objs;");
	ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
	EXPECT_EQ(sqlite3_column_int(count, 0), 10);
	sqlite3_reset(count);
	EXPECT_NE(logText.text().find("DBThread(config): finish done"), std::string::npos);
}

// A row whose program is exactly size bytes long.
ref<DBTransaction> sizedInsert(uint32_t statement, uint32_t id, size_t size)
{
	ref<DBTransaction> t = new DBTransaction("sized", size, 0);
	// The size must be at least 20, or the unsigned subtraction wraps to a huge length. A size of
	// 600 leaves a blob of 580 bytes.
	std::string blob(size - 20, 'x');  // head 2, id 10, blob head 6, separator and end 2
	DBTransaction::addStatement(t->params, static_cast<uint8_t>(statement), dbprog::kNoOutput);
	DBTransaction::bindInt64(t->params, 1, id);
	DBTransaction::bindBlob(t->params, blob.data(), static_cast<uint32_t>(blob.size()));
	DBTransaction::end(t->params);
	return t;
}

TEST_F(DbThreadTest, HugeTransactionsAreLoggedAboveOneHundredThousandBytes)
{
	struct Case {
		size_t size;
		bool logged;
	};
	const Case cases[] = {{100000, false}, {100001, true}};
	uint32_t id = 1;
	for (const Case& c : cases) {
		ref<DBTransaction> t = sizedInsert(insertRow, id++, c.size);
		// Checks the sum made in sizedInsert: if the parts were encoded in another length, the two
		// cases would no longer lie on either side of the limit.
		ASSERT_EQ(t->params.size(), c.size);
		bool done = false;
		t->completion = [&](DBTransaction*) { done = true; };
		thread->queue(t.get());
		ASSERT_TRUE(runUntil([&] { return done; }));
	}
	thread->finish({}, "");
	const std::string text = logText.text();
	EXPECT_EQ(text.find("params:100000 "), std::string::npos) << text;
	EXPECT_NE(text.find("params:100001): huge trans queued (100001 bytes in queue)"), std::string::npos) << text;
	EXPECT_NE(text.find("params:100001 queue:"), std::string::npos) << text;
	EXPECT_NE(text.find("huge done"), std::string::npos) << text;
}

TEST_F(DbThreadTest, QueueWarningDoublesItsThreshold)
{
	// The threshold belongs to the class, not to one worker, so the old value is put back for
	// later tests.
	uint32_t saved = DBThread::queueWarningThreshold();
	DBThread::setQueueWarningThreshold(1000);
	// Each program is 600 bytes; the check looks at the bytes queued before.
	std::vector<uint32_t> queuedBefore;
	for (uint32_t id = 1; id <= 6; ++id) {
		// The worker may already have run earlier programs, but the count drops only once the main
		// thread handles them, which it does not do in this loop; hence the exact steps of 600.
		queuedBefore.push_back(thread->queuedBytes());
		thread->queue(sizedInsert(insertRow, id, 600).get());
	}
	EXPECT_EQ(queuedBefore, (std::vector<uint32_t>{0, 600, 1200, 1800, 2400, 3000}));
	thread->finish({}, "");
	DBThread::setQueueWarningThreshold(saved);
	// 1200 > 1000 warns and sets 2400; 3000 > 2400 warns next.
	std::string text;
	for (const std::string& line : logText.lines())
		if (line.rfind("queued ", 0) == 0)
			text += line + "\n";
	// The comparison is exact, so it also rules out further warnings: 1800 and 2400 are not above
	// the new threshold of 2400.
	EXPECT_EQ(text,
		"queued 1200 bytes for write to db. Please consider faster storage otherwise out of memory condition or data loss can occur\n"
		"queued 3000 bytes for write to db. Please consider faster storage otherwise out of memory condition or data loss can occur\n");
}

}  // namespace
