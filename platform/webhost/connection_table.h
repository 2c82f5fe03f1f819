// ConnectionTable: the web server's open connections, with the bounds that
// keep one client, or one local user speaking from many loopback addresses,
// from locking the others out.
// - Each connection has a fixed time to deliver a whole request (headers and
//   body) after it opened or after its last reply went out. The server's
//   idle time-out restarts at every byte, so a client that trickles its
//   headers a byte at a time would hold a connection for ever; here the clock
//   does not restart until the request is complete.
// - One address holds at most a given number of connections.
// - The table holds at most a given number of connections in all. A
//   newcomer that finds it full makes room by closing the oldest connection
//   that has not sent a whole request; connections whose request is being
//   served are never closed for it. So many slow connections, from however
//   many addresses, cannot keep a newcomer out, only make room for it.
// A connection the table ends is shut down; the server then closes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/webhost/bound_report.h"

class ConnectionTable {
public:
	struct Entry;
	struct Limits {
		std::chrono::milliseconds requestTime{0};  // 0: no deadline
		size_t total = 0;                          // 0: no limit
		size_t perAddress = 0;                     // 0: no limit
	};

	explicit ConnectionTable(const Limits& limits);
	~ConnectionTable();
	ConnectionTable(const ConnectionTable&) = delete;
	ConnectionTable& operator=(const ConnectionTable&) = delete;

	// Whether one more connection from address may open: false once it
	// holds the most one address may.
	bool admits(const std::string& address);
	// A new connection on socket fd from address. When the table is now
	// over its total, the oldest connection still waiting for its request is
	// shut down, or this one when every other is being served.
	Entry* opened(int fd, const std::string& address);
	// The request is complete: no deadline while the servlet answers, and
	// the connection is not closed to make room.
	void requestArrived(Entry* entry);
	// The reply went out: the next request has the limit again.
	void replySent(Entry* entry);
	// The server is closing the connection (before its socket is closed).
	void closed(Entry* entry);

private:
	void shut(Entry* entry);  // under mutex_
	void sweep();

	const Limits limits_;
	std::mutex mutex_;
	std::condition_variable wake_;
	std::list<Entry*> entries_;                 // oldest first
	std::map<std::string, size_t> perAddress_;  // entries of each address
	size_t live_ = 0;                           // entries not shut down
	BoundReport tableFull_;
	BoundReport addressFull_;
	BoundReport requestTimeUp_;
	bool stopping_ = false;
	std::thread sweeper_;
};
