/*
 * Runs jobs on threads that share one mutex and one condition variable. A job enters jobs_
 * directly, or waits in delayed_ until a worker finds it due; a worker then takes the first one
 * whose owner has share left, runs it unlocked and gives the share back.
 */
#include "platform/webhost/worker_pool.h"

WorkerPool::WorkerPool(unsigned threads, size_t maxWaiting, unsigned ownerShare)
	: maxWaiting_(maxWaiting), ownerShare_(ownerShare)
{
	for (unsigned i = 0; i < threads; i++)
		threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
		// The largest time point makes every delayed job due now; under the same lock as
		// stopping_, no later submitAfter can add another.
		queueDueJobs(std::chrono::steady_clock::time_point::max());
	}
	wake_.notify_all();
	for (auto& thread : threads_) {
		if (thread.joinable())
			thread.join();
	}
}

bool WorkerPool::submit(std::function<void()> job, const std::string& owner)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_ || newWaiting_ >= maxWaiting_)
			return false;
		jobs_.push_back({std::move(job), true, owner});
		newWaiting_++;
	}
	wake_.notify_one();
	return true;
}

bool WorkerPool::submitAfter(std::chrono::milliseconds delay, std::function<void()> job, const std::string& owner)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_)
			return false;
		delayed_.emplace(std::chrono::steady_clock::now() + delay, Job{std::move(job), false, owner});
	}
	// A thread waiting for the earliest delayed job may need to wait less.
	wake_.notify_all();
	return true;
}

void WorkerPool::queueDueJobs(std::chrono::steady_clock::time_point now)
{
	// The multimap is sorted by due time, so the first entry not yet due ends the loop.
	while (!delayed_.empty() && delayed_.begin()->first <= now) {
		jobs_.push_back(std::move(delayed_.begin()->second));
		delayed_.erase(delayed_.begin());
	}
}

std::deque<WorkerPool::Job>::iterator WorkerPool::nextRunnable()
{
	if (ownerShare_ == 0)
		return jobs_.begin();
	// With a share of 2, two jobs of A running and A, A, B queued, B is taken; A's jobs keep their
	// places.
	for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
		auto running = running_.find(it->owner);
		if (running == running_.end() || running->second < ownerShare_)
			return it;
	}
	return jobs_.end();
}

void WorkerPool::work()
{
	for (;;) {
		Job job;
		{
			std::unique_lock<std::mutex> lock(mutex_);
			auto next = jobs_.end();
			for (;;) {
				queueDueJobs(std::chrono::steady_clock::now());
				next = nextRunnable();
				// When stopping, a thread leaves only once both queues are empty; jobs held back
				// by their owner's share still get run.
				if (next != jobs_.end() || (stopping_ && jobs_.empty() && delayed_.empty()))
					break;
				// Jobs waiting for their owner's share wake up as its jobs end.
				if (delayed_.empty())
					wake_.wait(lock);
				else
					wake_.wait_until(lock, delayed_.begin()->first);
			}
			if (next == jobs_.end())
				return;
			// The lock has been held since nextRunnable() returned, so the iterator is still
			// valid.
			job = std::move(*next);
			// isNew counts as 1 or 0, so a job that came back leaves the count alone.
			newWaiting_ -= job.isNew;
			jobs_.erase(next);
			running_[job.owner]++;
		}
		// Runs without the lock, so the job may itself call submit or submitAfter.
		job.run();
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// Dropping an owner at zero keeps the map to owners with running jobs instead of every
			// owner ever seen.
			if (auto running = running_.find(job.owner); --running->second == 0)
				running_.erase(running);
		}
		// The share given back may free a queued job while other threads sleep; without shares,
		// this thread's next round is enough.
		if (ownerShare_ != 0)
			wake_.notify_all();
	}
}
