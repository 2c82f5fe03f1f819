/*
 * Runs transactions on a worker thread and completes them on the main thread. A queued transaction
 * enters two lists in the same order: pending_, which owns it, and workerQueue_, which lends the
 * worker a bare pointer. The worker raises doneCount_ under queueMutex_ and then writes to the
 * pipe; onTransaction takes that many entries off the front of pending_. The count, not the number
 * of bytes read, decides what is complete. Stopping goes through two signals, finish_ and wake_.
 */
#include "server/db/db_thread.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"

namespace {

constexpr uint32_t kHugeParams = 100000;  // bytes
constexpr uint32_t kLongTransMs = 10000;
std::atomic<uint32_t> warningThreshold{32u << 20};

}  // namespace

void BinarySignal::raise()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		raised_ = true;
	}
	cond_.notify_one();
}

// The flag outlives the notification, so a raise that comes before the wait is not lost, and the
// predicate sends a spurious wake-up back to sleep.
void BinarySignal::wait()
{
	std::unique_lock<std::mutex> lock(mutex_);
	cond_.wait(lock, [this] { return raised_; });
	raised_ = false;
}

bool BinarySignal::test()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return raised_;
}

ThreadDependee::ThreadDependee(zt::ThinRunner* runner) : runner_(runner ? runner : zt::getRunner())
{
	int fds[2];
	// Both ends non-blocking: a spurious wake-up must not stall the main loop,
	// and a full pipe must not stall a worker (the done count is not lost).
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
		zt::logError({}, "ThreadDependee: pipe() failed: " + errnoText());
		return;
	}
	readFd_ = fds[0];
	writeFd_ = fds[1];
	if (runner_) {
		runner_->addSocket(readFd_, zt::ThinRunner::Read, [this](int, uint32_t) { onWakeup(); });
		registered_ = true;
	}
}

ThreadDependee::~ThreadDependee()
{
	clearWakeups();
	if (writeFd_ >= 0)
		::close(writeFd_);
	if (readFd_ >= 0) {
		if (registered_)
			runner_->removeSocket(readFd_);
		::close(readFd_);
	}
}

void ThreadDependee::addWakeup(std::function<void()> entry)
{
	wakeups_.push_back(std::make_shared<std::function<void()>>(std::move(entry)));
}

void ThreadDependee::clearWakeups() { wakeups_.clear(); }

void ThreadDependee::wake()
{
	const char byte = 0;
	if (::write(writeFd_, &byte, 1) != 1)
		zt::logError({}, "ThreadDependee: write() failed: " + errnoText());
}

// Up to 100 bytes are taken per call and their number is ignored, as the entries look up for
// themselves what is done.
void ThreadDependee::onWakeup()
{
	char bytes[100];
	ssize_t n = ::read(readFd_, bytes, sizeof bytes);
	if (n < 0 && (errno == EAGAIN || errno == EINTR))
		return;
	if (n <= 0) {
		zt::logError({}, "ThreadDependee: read() failed: " + errnoText());
		if (registered_)
			runner_->removeSocket(readFd_);
		// Keeps the destructor from removing the socket a second time.
		registered_ = false;
		return;
	}
	// The copy keeps every entry alive through its call, even if the list
	// changes meanwhile.
	auto entries = wakeups_;
	for (auto& entry : entries)
		(*entry)();
}

DBThread::DBThread(DB* db, std::string name, zt::ThinRunner* runner)
	: db_(db), workerDb_(db), name_(std::move(name)), dependee_(runner)
{
	// The entry is in place before the worker starts and can write its first byte.
	dependee_.addWakeup([this] { onTransaction(); });
	worker_ = std::make_unique<WorkerThread>([this] { run(); });
}

DBThread::~DBThread()
{
	if (worker_)
		finish({}, "");
	dependee_.clearWakeups();
	// The pending transactions go without their completions.
	pending_.clear();
}

uint32_t DBThread::queueWarningThreshold() { return warningThreshold.load(); }

void DBThread::setQueueWarningThreshold(uint32_t bytes) { warningThreshold.store(bytes); }

void DBThread::queue(DBTransaction* t)
{
	t->queueTime = monotonicMs32();
	// The reference is taken before the worker can see the pointer. The size of params must then
	// stay unchanged until completion, because onTransaction subtracts it from queuedBytes_ again.
	pending_.emplace_back(t);
	if (queuedBytes_ > warningThreshold.load()) {
		zt::logWarning({},
			"queued " + std::to_string(queuedBytes_) +
				" bytes for write to db. Please consider faster storage otherwise out of memory condition or data loss can occur");
		warningThreshold.store(queuedBytes_ * 2);
	}
	uint32_t size = static_cast<uint32_t>(t->params.size());
	queuedBytes_ += size;
	if (size > kHugeParams)
		zt::logDebug({},
			prefix() + t->logPrefix() + "huge trans queued (" + std::to_string(queuedBytes_) + " bytes in queue)");
	{
		std::lock_guard<std::mutex> lock(queueMutex_);
		workerQueue_.push_back(t);
	}
	wake_.raise();
}

void DBThread::run()
{
	for (;;) {
		wake_.wait();
		if (!drain())
			break;
		// A transaction may be queued after drain found the queue empty but before finish_ was
		// raised; the second drain runs it.
		if (finish_.test()) {
			drain();
			break;
		}
	}
	{
		std::lock_guard<std::mutex> lock(queueMutex_);
		workerEnded_ = true;
	}
	doneCond_.notify_all();
}

bool DBThread::drain()
{
	for (;;) {
		DBTransaction* t;
		{
			std::lock_guard<std::mutex> lock(queueMutex_);
			if (workerQueue_.empty())
				return true;
			t = workerQueue_.front();
			workerQueue_.pop_front();
		}
		// Runs without the lock, so the main thread can go on queueing meanwhile.
		t->exec(workerDb_);
		// Read before handing the transaction back: after that it is the main
		// thread's.
		bool failed = t->result != 0;
		{
			std::lock_guard<std::mutex> lock(queueMutex_);
			++doneCount_;
		}
		doneCond_.notify_all();
		dependee_.wake();
		if (failed)
			return false;
	}
}

void DBThread::onTransaction()
{
	for (;;) {
		{
			std::lock_guard<std::mutex> lock(queueMutex_);
			if (doneCount_ == 0)
				return;
			--doneCount_;
		}
		WDX_ASSERT(!pending_.empty());
		// The entry leaves pending_ before its completion runs, and the lock is free by then, so a
		// completion may queue further work. The local reference keeps the transaction alive until
		// the end of the pass.
		ref<DBTransaction> t = std::move(pending_.front());
		pending_.pop_front();
		uint32_t size = static_cast<uint32_t>(t->params.size());
		queuedBytes_ -= size;
		if (t->result != 0) {
			zt::logError({}, prefix() + t->logPrefix() + " fail: " + sqlite3_errstr(t->result));
			failure_ = t->result;
			return;
		}
		// The unsigned difference survives the 32-bit clock's wrap: queued at 4294967000 and ended
		// at 9704 gives 10000 ms, just long enough to be logged.
		if (size > kHugeParams)
			zt::logDebug({}, prefix() + t->logPrefix() + "huge done");
		else if (t->execEnd - t->queueTime >= kLongTransMs)
			zt::logDebug({}, prefix() + t->logPrefix() + "long trans");
		if (t->completion)
			t->completion(t.get());
	}
}

void DBThread::waitUntilWritten()
{
	if (worker_ && worker_->started()) {
		// With three pending, the wait ends at a count of three. If the second fails, the count
		// stops at two and only workerEnded_ ends the wait.
		std::unique_lock<std::mutex> lock(queueMutex_);
		// pending_ is the main thread's own, and this is the main thread.
		doneCond_.wait(lock, [this] { return workerEnded_ || doneCount_ >= pending_.size(); });
	}
	onTransaction();
}

void DBThread::finish(const Progress& progress, const std::string& text)
{
	zt::logDebug({}, prefix() + "finish");
	// finish_ goes up before wake_: a worker woken first could test finish_ too early and then
	// sleep for good.
	finish_.raise();
	wake_.raise();
	if (progress && worker_) {
		while (!worker_->tryJoin()) {
			std::string line = text;
			if (queuedBytes_ > 1000)
				line += " (" + std::to_string(queuedBytes_) + " bytes in queue)";
			progress(line);
			usleep(10000);
		}
	}
	// An empty worker_ tells the destructor and waitUntilWritten that there is no worker left to
	// wait for.
	worker_.reset();
	zt::logDebug({}, prefix() + "finish done");
}
