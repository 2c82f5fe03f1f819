// The bus broker: greets each process on its Unix socket (numbers, identity),
// routes frames by the first element of their path and tells everyone when a
// peer leaves. It runs on a ThinRunner it is given, so tests can host it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"

namespace courierd {

class Connection;

struct BrokerOptions {
	std::string socketPath;                      // empty: busSocketPath()
	std::string usersFile;                       // empty: "/etc/courier/users" under the platform root
	uint64_t maxQueue = zt::BUS_MAX_QUEUE;       // bytes queued to one peer before it is dropped
	uint32_t maxFrame = zt::BUS_MAX_FRAME;       // bytes of one frame's payload
	std::function<void(const std::string&)> log; // one line, no newline; empty: stderr
};

class Broker {
public:
	// Everything runs on runner's thread: build, start, run and destroy it there.
	explicit Broker(zt::ThinRunner& runner, BrokerOptions options = {});
	~Broker();  // stop()
	Broker(const Broker&) = delete;
	Broker& operator=(const Broker&) = delete;

	// Creates the socket's folder, replaces a stale socket file and listens.
	// Refuses (false, reason in error) when another broker answers there.
	bool start(std::string& error);
	// Closes every connection and the listening socket and removes the socket file.
	void stop();

	const std::string& socketPath() const { return options_.socketPath; }
	size_t connectionCount() const { return connections_.size(); }

private:
	void onAccept();
	void onEvent(uint64_t id, uint32_t events);
	void onFrame(Connection& from, const std::string& frame);
	void greet(Connection& from, const zt::message& hello);
	void refuse(Connection& from, const std::string& why);
	void route(Connection& from, zt::message m);
	zt::message brokerCommand(Connection& from, const zt::message& request);
	void deliver(Connection& to, const zt::message& m);
	void deliverFrame(Connection& to, std::string frame);
	void doom(Connection& c, const std::string& why);
	void reap();
	std::string describe(const Connection& c) const;
	void log(const std::string& line) const;

	zt::ThinRunner& runner_;
	BrokerOptions options_;
	uid_t ownUid_;
	int listenFd_ = -1;
	std::unique_ptr<zt::Timer> acceptRetry_;  // resumes accepting after running out of descriptors
	uint64_t nextId_ = 1;
	uint32_t nextClientNumber_ = zt::BUS_FIRST_CLIENT_NUMBER;  // never reused while the broker runs
	std::map<uint64_t, std::unique_ptr<Connection>> connections_;
	// Connection and served numbers to their connection. Served numbers are
	// below BUS_FIRST_CLIENT_NUMBER, so the head of the map lists them.
	std::map<uint32_t, Connection*> numbers_;
	std::deque<std::pair<uint64_t, std::string>> doomed_;  // connection ids to close, and why
};

}  // namespace courierd
