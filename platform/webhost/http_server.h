// HttpServer: webhost's HTTP/1.1 side on libmicrohttpd. A gate (head_gate.h)
// accepts the connections and reads each one's first head before the library
// gets it; the library's own thread reads requests and their bodies; each complete request is handed to the worker
// pool, which calls the mounted servlet, and the reply goes out from the
// server's thread again. Only loopback addresses are served. One client
// address holds a bounded number of connections, the table of connections is
// bounded but keeps room for a newcomer, and a request that does not arrive
// whole in time loses its connection, so no client locks out others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/webhost/context.h"
#include "platform/webhost/mount_table.h"
#include "platform/webhost/servlet.h"
#include "platform/webhost/worker_pool.h"

// A servlet and where it is mounted; the servlet outlives the server.
struct MountedServlet {
	Mount mount;
	Servlet* servlet;
};

struct HttpOptions {
	std::string address = "127.0.0.1";  // a loopback address, IPv4 or IPv6
	uint16_t port = 0;                  // 0: one the system picks
	size_t maxBody = 1 << 20;           // bytes of a request body kept; a longer one is refused with 413
	// Bytes of room request bodies may take from their first byte to their
	// reply, in all and from one client address; a body past either is read,
	// dropped and answered 503.
	size_t bodyBudget = 16 << 20;
	size_t clientBodyBudget = 4 << 20;
	unsigned workers = 8;             // threads calling servlets
	unsigned clientWorkers = 0;       // workers one client address may hold at once; 0: half of them
	size_t maxQueued = 256;           // requests waiting for a worker; more are answered 503
	unsigned clientConnections = 32;  // open connections one client address may hold
	size_t maxConnections = 1000;     // open connections in all; a newcomer closes the oldest idle one
	unsigned requestSeconds = 30;     // for a whole request to arrive, trickled or not
};

// Whether address is a loopback address the host may listen on.
bool isLoopbackAddress(const std::string& address);

class HttpServer {
public:
	HttpServer(std::vector<MountedServlet> servlets, Context& context, const HttpOptions& options);
	// Finishes the requests being served, then stops.
	~HttpServer();
	HttpServer(const HttpServer&) = delete;
	HttpServer& operator=(const HttpServer&) = delete;

	bool start(std::string* error);
	// The port listened on, once started.
	uint16_t port() const { return port_; }

	struct Impl;

private:
	std::unique_ptr<Impl> impl_;
	uint16_t port_ = 0;
};
