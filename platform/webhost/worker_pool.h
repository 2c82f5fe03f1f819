// WorkerPool: a fixed number of threads that run queued jobs in the order
// they came; the host runs each servlet call on one of them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
	explicit WorkerPool(unsigned threads);
	~WorkerPool();  // stop()
	WorkerPool(const WorkerPool&) = delete;
	WorkerPool& operator=(const WorkerPool&) = delete;

	// False once the pool is stopping: the job does not run.
	bool submit(std::function<void()> job);
	// Runs the jobs already queued, then joins the threads; later submits
	// are refused. The pool stays usable for that answer until destroyed.
	void stop();

private:
	void work();

	std::mutex mutex_;
	std::condition_variable wake_;
	std::deque<std::function<void()>> jobs_;
	bool stopping_ = false;
	std::vector<std::thread> threads_;
};
