#include "platform/webhost/connection_deadlines.h"

#include <sys/socket.h>

#include "platform/courier/lstream.h"

using Clock = std::chrono::steady_clock;

struct ConnectionDeadlines::Entry {
	int fd;
	bool armed;
	Clock::time_point deadline;
};

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds limit) : limit_(limit)
{
	if (limit_.count() > 0)
		sweeper_ = std::thread([this] { sweep(); });
}

ConnectionDeadlines::~ConnectionDeadlines()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
	}
	wake_.notify_all();
	if (sweeper_.joinable())
		sweeper_.join();
	for (Entry* entry : entries_)
		delete entry;
}

ConnectionDeadlines::Entry* ConnectionDeadlines::opened(int fd)
{
	auto* entry = new Entry{fd, true, Clock::now() + limit_};
	std::lock_guard<std::mutex> lock(mutex_);
	entries_.insert(entry);
	return entry;
}

void ConnectionDeadlines::requestArrived(Entry* entry)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (entry)
		entry->armed = false;
}

void ConnectionDeadlines::replySent(Entry* entry)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (entry) {
		entry->armed = true;
		entry->deadline = Clock::now() + limit_;
	}
}

void ConnectionDeadlines::closed(Entry* entry)
{
	if (!entry)
		return;
	std::lock_guard<std::mutex> lock(mutex_);
	entries_.erase(entry);
	delete entry;
}

void ConnectionDeadlines::sweep()
{
	// A quarter of the limit, at most a second: a connection outlives its
	// deadline by no more than that.
	const auto step = std::min<std::chrono::milliseconds>(std::chrono::seconds(1),
		limit_ / 4 + std::chrono::milliseconds(1));
	std::unique_lock<std::mutex> lock(mutex_);
	while (!wake_.wait_for(lock, step, [this] { return stopping_; })) {
		const Clock::time_point now = Clock::now();
		for (Entry* entry : entries_) {
			if (!entry->armed || entry->deadline > now)
				continue;
			entry->armed = false;
			// The socket stays open, so its number cannot pass to another
			// connection: the entry goes only when the server closes it.
			::shutdown(entry->fd, SHUT_RDWR);
			zt::logDebug({}, "webhost: closed a connection whose request did not arrive in time");
		}
	}
}
