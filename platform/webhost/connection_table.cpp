/*
 * Tracks open connections in a list, in order of opening, and shuts down those that exceed the
 * total or miss their request deadline. Each entry goes from opened through alternating
 * requestArrived and replySent calls to closed, which frees it. Shutting one down only marks it
 * and stops its traffic; the entry stays until closed. A sweeper thread, started only for a
 * positive request time, enforces the deadlines under the same mutex as the other calls.
 */
#include "platform/webhost/connection_table.h"

#include <sys/socket.h>

#include <vector>

using Clock = std::chrono::steady_clock;

struct ConnectionTable::Entry {
	int fd;
	std::string address;
	bool waiting;  // for a whole request: the deadline runs, and it may be closed to make room
	bool isShut;
	Clock::time_point deadline;
	// The entry's own place in entries_, so closed can erase it without a search.
	std::list<Entry*>::iterator at;
};

ConnectionTable::ConnectionTable(const Limits& limits) : limits_(limits)
{
	if (limits_.requestTime.count() > 0)
		sweeper_ = std::thread([this] { sweep(); });
}

ConnectionTable::~ConnectionTable()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
	}
	wake_.notify_all();
	if (sweeper_.joinable())
		sweeper_.join();
	// The sweeper has been joined, so nothing here walks the list any more; entries not yet closed
	// are freed now.
	for (Entry* entry : entries_)
		delete entry;
}

bool ConnectionTable::admits(const std::string& address)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = perAddress_.find(address);
		// This only looks: the count rises in opened. Connections already shut still count for
		// their address until closed.
		if (!limits_.perAddress || it == perAddress_.end() || it->second < limits_.perAddress)
			return true;
	}
	addressFull_.hit("one address holds " + std::to_string(limits_.perAddress) +
		" connections at most: refused another from " + address);
	return false;
}

ConnectionTable::Entry* ConnectionTable::opened(int fd, const std::string& address)
{
	auto* entry = new Entry{fd, address, true, false, Clock::now() + limits_.requestTime, {}};
	std::string report;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		entry->at = entries_.insert(entries_.end(), entry);
		perAddress_[address]++;
		live_++;
		// live_ already includes the new connection: with a total of 1000, the 1001st makes it
		// 1001 and one is shut, back to 1000.
		if (limits_.total && live_ > limits_.total) {
			Entry* room = nullptr;
			for (Entry* other : entries_) {
				// The list keeps opening order, so the first match is the oldest; replySent does
				// not move an entry. The newcomer is passed over, and is shut only when no other
				// is waiting.
				if (other != entry && other->waiting && !other->isShut) {
					room = other;
					break;
				}
			}
			if (room)
				report = "closed the oldest connection still waiting for its request, from " + room->address;
			else
				report = "every connection is being served: refused one from " + address;
			shut(room ? room : entry);
		}
	}
	if (!report.empty())
		tableFull_.hit("connection table full (" + std::to_string(limits_.total) + " connections): " + report);
	// The entry is returned even if it was just shut, and still needs its closed call.
	return entry;
}

void ConnectionTable::requestArrived(Entry* entry)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (entry)
		entry->waiting = false;
}

void ConnectionTable::replySent(Entry* entry)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (entry) {
		entry->waiting = true;
		entry->deadline = Clock::now() + limits_.requestTime;
	}
}

void ConnectionTable::closed(Entry* entry)
{
	if (!entry)
		return;
	std::lock_guard<std::mutex> lock(mutex_);
	// shut has already taken a shut connection off live_; taking it off again would count it
	// twice.
	if (!entry->isShut)
		live_--;
	auto count = perAddress_.find(entry->address);
	if (count != perAddress_.end() && --count->second == 0)
		perAddress_.erase(count);
	entries_.erase(entry->at);
	delete entry;
}

void ConnectionTable::shut(Entry* entry)
{
	entry->isShut = true;
	live_--;
	// The socket stays open, so its number cannot pass to another
	// connection: the entry goes only when the server closes it.
	::shutdown(entry->fd, SHUT_RDWR);
}

void ConnectionTable::sweep()
{
	// A quarter of the limit, at most a second: a connection outlives its
	// deadline by no more than that.
	const auto step = std::min<std::chrono::milliseconds>(std::chrono::seconds(1),
		limits_.requestTime / 4 + std::chrono::milliseconds(1));
	// Rounded up for the log text: 1500 ms reads as 2 s.
	const std::string seconds = std::to_string(std::chrono::ceil<std::chrono::seconds>(limits_.requestTime).count());
	std::unique_lock<std::mutex> lock(mutex_);
	while (!wake_.wait_for(lock, step, [this] { return stopping_; })) {
		const Clock::time_point now = Clock::now();
		std::vector<std::string> late;  // reported once the table is free again
		for (Entry* entry : entries_) {
			// Skipping entries already shut keeps live_ from being lowered again on every sweep
			// until the server closes them.
			if (!entry->waiting || entry->isShut || entry->deadline > now)
				continue;
			shut(entry);
			late.push_back(entry->address);
		}
		if (late.empty())
			continue;
		// The walk is over, so the lock can go while logging. The addresses were copied because
		// closed may free the entries meanwhile; wait_for needs the lock held again.
		lock.unlock();
		for (const std::string& address : late)
			requestTimeUp_.hit("request not whole within " + seconds + " s: closed a connection from " + address);
		lock.lock();
	}
}
