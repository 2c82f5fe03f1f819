// The chart clean-up self-test.
#include "server/core/self_test.h"

#include <mutex>

#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "server/db/database.h"
#include "server/db/db.h"
#include "server/db/worker_thread.h"
#include "server/diagnostics/diagnostics.h"
#include "server/files/filetool.h"

namespace {

// Deletes from ?1 up to ?1 plus the low 32 bits of the newest key below ?2, less ?3. If ?1 has a
// zero low half, the newest low half is 1000 and ?3 is 100, low halves 0 to 900 go. With no row in
// the range the bound is null and nothing is deleted.
const char* const kCleanupStatement =
	"delete from chart_values_raw where sourceIDandTime >= ?1 and sourceIDandTime <= (?1 + (select "
	"sourceIDandTime & 4294967295 from chart_values_raw where sourceIDandTime >= ?1 and sourceIDandTime < ?2 "
	"order by sourceIDandTime desc limit 1) - ?3);";

const char* const kPragmas[] = {"PRAGMA locking_mode=EXCLUSIVE;", "PRAGMA journal_mode=WAL;",
	"PRAGMA synchronous=NORMAL;", "PRAGMA temp_store=MEMORY;"};

// What the worker waits on: the connection and the mutex the main thread holds.
class TestSelectChartValues : public RefObject {
public:
	explicit TestSelectChartValues(DB* db) : db(db) {}
	ref<DB> db;
	std::mutex mutex;
};

}  // namespace

void runChartCleanupSelfTest()
{
	Common common;
	setDataDirectory("./");
	ref<DB> db(new DB);
	if (db->open("test.db") != SQLITE_OK) {
		zt::logError({}, "test: cannot open test.db");
		return;
	}
	for (const char* pragma : kPragmas)
		db->exec(pragma);
	// A test.db that lacks the chart tables gets the current schema's.
	db->exec(databaseSchemaIfMissing());

	ref<TestSelectChartValues> test(new TestSelectChartValues(db.get()));
	// Taken before the worker exists, so the worker cannot get through until the statement is
	// registered.
	test->mutex.lock();
	// The lambda holds its own reference, which keeps the mutex and the connection alive while it
	// runs.
	auto worker = std::make_unique<WorkerThread>([test] {
		Stopwatch watch("unsigned int test::TestSelectChartValuesCode::exec(unsigned int)");
		while (!test->mutex.try_lock())
			watch.print();
		test->mutex.unlock();
	});
	Stopwatch watch("void test::testChartCleanup(DB*)");
	db->registerStatement(kCleanupStatement);
	watch.print();
	// Must come before the worker is dropped: its loop ends only when it gets the mutex.
	test->mutex.unlock();
	worker.reset();
	// This object also refers to the connection, so clearing db alone would not release it.
	test = nullptr;
	db = nullptr;
}
