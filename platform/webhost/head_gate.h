// HeadGate: takes the web server's connections off its listening socket in
// front of libmicrohttpd and, on a thread of its own, waits for each one's
// first request head without taking a byte off the socket (MSG_PEEK). A head
// whose Content-Length the library would refuse with a reply of its own
// (request_head.h) is answered here, once, and its connection closed; every
// other connection goes to the library untouched. It does not see the heads
// of later requests on a kept connection: the library reads those alone.
// Connections waiting here are entries of the connection table like any
// other, so its bounds per address and in all and its deadline for a whole
// request hold for them: a client that sends half a head holds one entry and
// no thread, and is closed when its time is up.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/webhost/connection_table.h"
#include "platform/webhost/request_framing.h"

// The most bytes of a head read here, and the memory the library is given
// for each connection: a head that does not end within it cannot fit there
// either, and the library refuses it itself, once.
constexpr size_t kRequestHeadLimit = 32 * 1024;
// A connection that sends nothing for this long is closed, here as in the
// library.
constexpr std::chrono::seconds kConnectionIdleTime{60};

class HeadGate {
public:
	// Takes a connection whose head may go on; fd is no longer the gate's.
	using HandOver = std::function<void(int fd, const sockaddr* address, socklen_t length, ConnectionTable::Entry*)>;

	// listenFd: a bound, listening, non-blocking socket, which the gate
	// closes when it stops.
	HeadGate(int listenFd, ConnectionTable& table, HandOver handOver);
	~HeadGate();
	HeadGate(const HeadGate&) = delete;
	HeadGate& operator=(const HeadGate&) = delete;

	bool start(std::string* error);
	// Stops taking connections, and closes those still waiting for a head.
	void stop();

private:
	struct Waiting;
	void run();
	void acceptAll();
	void examine(Waiting& waiting, unsigned events);
	void refuse(Waiting& waiting, const FramingFault& fault, bool withBody);
	void drain(Waiting& waiting);
	void release(int fd);  // out of the gate: the table forgets it and the socket closes
	void passOn(int fd);   // out of the gate: to the library
	void pauseAccepting(bool paused);
	void closeIdle();

	int listenFd_;
	ConnectionTable& table_;
	HandOver handOver_;
	int poll_ = -1;
	int wake_ = -1;
	bool acceptPaused_ = false;
	std::map<int, std::unique_ptr<Waiting>> waiting_;  // by socket
	std::unique_ptr<char[]> peeked_;                   // kRequestHeadLimit bytes
	std::thread thread_;
};
