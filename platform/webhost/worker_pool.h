// WorkerPool: a fixed number of threads that run queued jobs in the order
// they came; the host runs each servlet call on one of them. New jobs are
// bounded, so a flood of requests is refused instead of piling up, and a job
// may come back later (a servlet's retry) without a thread waiting for it.
// Jobs that come back are not counted against that bound: each belongs to a
// request already admitted, whose connection the host holds, so they are
// bounded by the host's connections; counted with new ones, a few hundred
// requests waiting to try again would turn every other request away.
// Each job names its owner (the client address of its request), and one
// owner's jobs run on at most a share of the threads at once: a client whose
// requests are slow waits behind its own, not everyone behind it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WorkerPool {
public:
	// maxWaiting bounds the new jobs queued but not running; ownerShare the
	// threads one owner's jobs may hold at once (0: all of them).
	explicit WorkerPool(unsigned threads, size_t maxWaiting = 256, unsigned ownerShare = 0);
	~WorkerPool();  // stop()
	WorkerPool(const WorkerPool&) = delete;
	WorkerPool& operator=(const WorkerPool&) = delete;

	// False once the pool is stopping or maxWaiting new jobs wait already:
	// the job does not run.
	bool submit(std::function<void()> job, const std::string& owner = {});
	// Queues job once delay has passed; no thread is held meanwhile. A job
	// already admitted comes back this way: it is never refused for a full
	// queue, nor counted in it; false only once the pool is stopping.
	bool submitAfter(std::chrono::milliseconds delay, std::function<void()> job, const std::string& owner = {});
	// Runs the jobs already queued (delayed ones at once), then joins the
	// threads; later submits are refused. The pool stays usable for that
	// answer until destroyed.
	void stop();

private:
	struct Job {
		std::function<void()> run;
		bool isNew;  // counted against maxWaiting_ while queued
		std::string owner;
	};

	void work();
	void queueDueJobs(std::chrono::steady_clock::time_point now);
	// The first queued job whose owner holds less than its share, or end.
	std::deque<Job>::iterator nextRunnable();

	std::mutex mutex_;
	std::condition_variable wake_;
	std::deque<Job> jobs_;
	size_t newWaiting_ = 0;
	std::multimap<std::chrono::steady_clock::time_point, Job> delayed_;
	size_t maxWaiting_;
	unsigned ownerShare_;
	std::map<std::string, unsigned> running_;  // owners' jobs running now
	bool stopping_ = false;
	std::vector<std::thread> threads_;
};
