// ConnectionDeadlines: each connection has a fixed time to deliver a whole
// request (headers and body) after it opened or after its last reply went
// out. The server's idle time-out restarts at every byte, so a client that
// trickles its headers a byte at a time would hold a connection for ever;
// here the clock does not restart until the request is complete. A
// connection past its deadline is shut down, and the server then closes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

class ConnectionDeadlines {
public:
	struct Entry;

	// limit of zero: no deadlines (entries are still kept).
	explicit ConnectionDeadlines(std::chrono::milliseconds limit);
	~ConnectionDeadlines();
	ConnectionDeadlines(const ConnectionDeadlines&) = delete;
	ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

	// A new connection on socket fd; its request must arrive within the limit.
	Entry* opened(int fd);
	// The request is complete: no deadline while the servlet answers.
	void requestArrived(Entry* entry);
	// The reply went out: the next request has the limit again.
	void replySent(Entry* entry);
	// The server is closing the connection (before its socket is closed).
	void closed(Entry* entry);

private:
	void sweep();

	std::chrono::milliseconds limit_;
	std::mutex mutex_;
	std::condition_variable wake_;
	std::set<Entry*> entries_;
	bool stopping_ = false;
	std::thread sweeper_;
};
