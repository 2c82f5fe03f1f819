// WorkerPool: a fixed number of threads that run queued jobs in the order
// they came; the host runs each servlet call on one of them. The queue is
// bounded, so a flood of requests is refused instead of piling up, and a job
// may come back later (a servlet's retry) without a thread waiting for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
	// maxWaiting bounds the jobs queued or delayed but not running.
	explicit WorkerPool(unsigned threads, size_t maxWaiting = 256);
	~WorkerPool();  // stop()
	WorkerPool(const WorkerPool&) = delete;
	WorkerPool& operator=(const WorkerPool&) = delete;

	// False once the pool is stopping or its queue is full: the job does
	// not run.
	bool submit(std::function<void()> job);
	// Queues job once delay has passed; no thread is held meanwhile. A job
	// already admitted comes back this way, so it is never refused for a
	// full queue; false only once the pool is stopping.
	bool submitAfter(std::chrono::milliseconds delay, std::function<void()> job);
	// Runs the jobs already queued (delayed ones at once), then joins the
	// threads; later submits are refused. The pool stays usable for that
	// answer until destroyed.
	void stop();

private:
	void work();
	void queueDueJobs(std::chrono::steady_clock::time_point now);

	std::mutex mutex_;
	std::condition_variable wake_;
	std::deque<std::function<void()>> jobs_;
	std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
	size_t maxWaiting_;
	bool stopping_ = false;
	std::vector<std::thread> threads_;
};
