// DBThread: a database worker. The main thread queues transactions; the worker
// runs them in order on its own connection and, after each, writes one byte to
// a pipe that the main loop's runner watches; the main thread then completes
// the finished transactions in queue order. A failed transaction ends the
// worker, and no later completion runs. The worker touches only SQLite, its
// queue, the pipe and the locked logs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "server/db/db.h"
#include "server/db/db_transaction.h"
#include "server/db/worker_thread.h"

namespace zt {
class ThinRunner;
}

// A signal that is either raised or not: raising it twice is raising it once.
class BinarySignal {
public:
	void raise();
	// Waits until raised, and lowers it.
	void wait();
	// Whether it is raised, without waiting or lowering it.
	bool test();

private:
	std::mutex mutex_;
	std::condition_variable cond_;
	bool raised_ = false;
};

// The main-thread end of a wake-up pipe: when the runner finds the pipe
// readable, every entry of the wake-up list runs once, however many bytes
// arrived. Workers call wake() after each finished piece of work.
class ThreadDependee {
public:
	// runner nullptr: the process runner.
	explicit ThreadDependee(zt::ThinRunner* runner);
	~ThreadDependee();
	ThreadDependee(const ThreadDependee&) = delete;
	ThreadDependee& operator=(const ThreadDependee&) = delete;

	void addWakeup(std::function<void()> entry);
	void clearWakeups();
	// Any thread: writes one byte to the pipe.
	void wake();
	// Main thread: the pipe's read callback.
	void onWakeup();

private:
	zt::ThinRunner* runner_ = nullptr;
	int readFd_ = -1;
	int writeFd_ = -1;
	bool registered_ = false;
	std::vector<std::shared_ptr<std::function<void()>>> wakeups_;
};

class DBThread : public RefObject {
public:
	using Progress = std::function<void(const std::string& text)>;

	// Starts the worker at once. runner nullptr: the process runner.
	DBThread(DB* db, std::string name, zt::ThinRunner* runner = nullptr);
	~DBThread() override;
	DBThread(const DBThread&) = delete;
	DBThread& operator=(const DBThread&) = delete;

	// Main thread: appends the transaction to the queue; the thread holds it
	// until its completion has run.
	void queue(DBTransaction* transaction);
	// Main thread: stops the worker after it has run everything queued and
	// waits for it, calling progress(text) every 10 ms while waiting.
	void finish(const Progress& progress, const std::string& text);
	// Main thread: completes the transactions the worker has finished.
	void onTransaction();
	// Main thread: waits until the worker has run everything queued (or has
	// ended at a failure), then completes what it finished. What holds a
	// writer back while the disk is behind.
	void waitUntilWritten();

	// SQLite code of the transaction that failed; 0 while none has.
	int32_t failure() const { return failure_; }
	uint32_t queuedBytes() const { return queuedBytes_; }
	size_t pendingCount() const { return pending_.size(); }
	const std::string& name() const { return name_; }
	DB* db() const { return db_.get(); }

	// The queue size above which queueing warns; doubled after each warning.
	static uint32_t queueWarningThreshold();
	static void setQueueWarningThreshold(uint32_t bytes);  // tests

private:
	void run();
	bool drain();  // false when a transaction failed
	std::string prefix() const { return "DBThread(" + name_ + "): "; }

	ref<DB> db_;
	DB* workerDb_;  // the worker's copy: it never touches the reference count
	std::string name_;
	uint32_t queuedBytes_ = 0;
	std::deque<ref<DBTransaction>> pending_;  // main thread
	int32_t failure_ = 0;

	std::mutex queueMutex_;
	std::deque<DBTransaction*> workerQueue_;  // guarded by queueMutex_
	uint32_t doneCount_ = 0;                  // guarded by queueMutex_
	bool workerEnded_ = false;                // guarded by queueMutex_
	std::condition_variable doneCond_;        // with queueMutex_: doneCount_ or workerEnded_ changed
	BinarySignal wake_;
	BinarySignal finish_;
	ThreadDependee dependee_;
	std::unique_ptr<WorkerThread> worker_;  // last: started when all above exist
};
