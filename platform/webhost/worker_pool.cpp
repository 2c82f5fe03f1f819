#include "platform/webhost/worker_pool.h"

WorkerPool::WorkerPool(unsigned threads, size_t maxWaiting) : maxWaiting_(maxWaiting)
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
		queueDueJobs(std::chrono::steady_clock::time_point::max());
	}
	wake_.notify_all();
	for (auto& thread : threads_) {
		if (thread.joinable())
			thread.join();
	}
}

bool WorkerPool::submit(std::function<void()> job)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_ || newWaiting_ >= maxWaiting_)
			return false;
		jobs_.push_back({std::move(job), true});
		newWaiting_++;
	}
	wake_.notify_one();
	return true;
}

bool WorkerPool::submitAfter(std::chrono::milliseconds delay, std::function<void()> job)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_)
			return false;
		delayed_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
	}
	// A thread waiting for the earliest delayed job may need to wait less.
	wake_.notify_all();
	return true;
}

void WorkerPool::queueDueJobs(std::chrono::steady_clock::time_point now)
{
	while (!delayed_.empty() && delayed_.begin()->first <= now) {
		jobs_.push_back({std::move(delayed_.begin()->second), false});
		delayed_.erase(delayed_.begin());
	}
}

void WorkerPool::work()
{
	for (;;) {
		std::function<void()> job;
		{
			std::unique_lock<std::mutex> lock(mutex_);
			for (;;) {
				queueDueJobs(std::chrono::steady_clock::now());
				if (!jobs_.empty() || (stopping_ && delayed_.empty()))
					break;
				if (delayed_.empty())
					wake_.wait(lock);
				else
					wake_.wait_until(lock, delayed_.begin()->first);
			}
			if (jobs_.empty())
				return;
			job = std::move(jobs_.front().run);
			newWaiting_ -= jobs_.front().isNew;
			jobs_.pop_front();
		}
		job();
	}
}
