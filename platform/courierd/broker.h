// The bus broker: greets each process on its Unix socket (numbers, identity),
// routes frames by the first element of their path and tells everyone when a
// peer leaves. Any local user may connect, so what one connection or user can
// claim and make the broker hold is bounded (see BrokerOptions). It runs on a
// ThinRunner it is given, so tests can host it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/courier/flat_view.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"
#include "platform/courierd/queue_ledger.h"
#include "platform/courierd/stamp_cache.h"
#include "platform/courierd/user_share.h"

namespace courierd {

class Connection;

// A hello may claim at most this many numbers: enough for any service, and
// no single peer can take the whole number space.
constexpr size_t kMaxServedPerHello = 64;

struct BrokerOptions {
	std::string socketPath;                 // empty: busSocketPath()
	std::string usersFile;                  // empty: "/etc/courier/users" under the platform root
	uint64_t maxQueue = zt::BUS_MAX_QUEUE;  // bytes queued to one peer before it is dropped
	uint32_t maxFrame = zt::BUS_MAX_FRAME;  // bytes of one frame's payload
	uint32_t maxHelloFrame = 64u << 10;     // bytes of the first frame's payload
	uint64_t helloTimeoutMs = 5000;         // a connection without a hello by then is closed
	// Open connections of one user; root and the broker's own user are not bounded.
	size_t maxConnectionsPerUser = 256;
	// Bytes held for all connections together (partial frames in, queues out).
	// Past it, the user who holds the most loses its largest connection.
	uint64_t maxBuffered = 256ull << 20;
	// Bytes of a client connection's frames that may wait in the queues of
	// other connections, and of all one user's client connections together.
	// Past either the broker stops reading the connection until the
	// receivers have taken half: a flood is held back at its sender, and a
	// service that cannot keep up is never dropped for it. Connections that
	// serve numbers (the system's own services, which only users the users
	// file trusts may run) are not held back: their replies and
	// notifications go to whoever asked for them.
	uint64_t maxOwed = 1u << 20;
	uint64_t maxOwedPerUser = 16u << 20;
	// What each frame owes beyond its bytes: a request costs its service
	// work and may bring a large reply whatever its own size, so a flood
	// of small requests is held back by their number too (64 waiting a
	// connection, 1,024 a user, by default).
	uint64_t owedPerFrame = 16u << 10;
	// Bytes of replies and notifications that may wait for one user's client
	// connections together, unread. Past half of it the broker stops
	// reading those of them that leave something unread (until a quarter is
	// left, or they took it all) and drops the notifications for them, each
	// connection told once how many it lost when it reads again; past all of
	// it the user's connection with the most waiting is dropped, as only
	// replies to requests already taken can bring it there.
	uint64_t maxWaitingPerUser = 16u << 20;
	std::function<void(const std::string&)> log;  // one line, no newline; empty: stderr
};

class Broker {
public:
	// Everything runs on runner's thread: build, start, run and destroy it there.
	explicit Broker(zt::ThinRunner& runner, BrokerOptions options = {});
	~Broker();  // stop()
	Broker(const Broker&) = delete;
	Broker& operator=(const Broker&) = delete;

	// Creates the socket's folder, replaces a stale socket file and listens.
	// Refuses (false, reason in error) when another broker answers there or
	// something other than a socket is at the path (it is left as it is).
	bool start(std::string& error);
	// Closes every connection and the listening socket and removes the socket
	// file (a socket only).
	void stop();

	const std::string& socketPath() const { return options_.socketPath; }
	size_t connectionCount() const { return connections_.size(); }
	// Bytes held for the open connections: partial frames in, queues out.
	uint64_t bufferedBytes() const { return buffered_; }

private:
	void onAccept();
	bool admit(int fd, uid_t uid);
	void onHelloDeadline(uint64_t id);
	void onEvent(uint64_t id, uint32_t events);
	void readHello(Connection& c);
	void readFrames(Connection& c);
	void onFrame(Connection& from, std::string_view frame);
	void greet(Connection& from, const zt::message& hello);
	void refuse(Connection& from, const std::string& why);
	void route(Connection& from, std::string_view frame);
	static uint32_t senderNumber(const Connection& from, const zt::FlatView& m);
	zt::message brokerCommand(Connection& from, const zt::message& request);
	void deliver(Connection& to, const zt::message& m);
	// from: the connection whose frame it is, which owes it until to has
	// taken it; none for the broker's own frames.
	void deliverFrame(Connection& to, std::string frame, Connection* from = nullptr);
	void account(Connection& c);
	bool owesTooMuch(const Connection& c, bool toResume) const;
	bool leavesTooMuchUnread(const Connection& c, bool toResume) const;
	void pauseIfOwing(Connection& c);
	// Counts off what c's peer took of the frames that waited for it.
	void noteTaken(Connection& c, uint64_t bytes);
	// Whether a notification from a service to c goes (telling c first of
	// those it lost), or is dropped as its user leaves too much unread.
	bool admitNotification(Connection& c);
	void tellLostNotifications(Connection& c);
	void keepUserWithinShare(UserShare& share);
	void repay(uint64_t sender, uid_t user, uint64_t bytes);
	void resumeWhatFits();
	// At the end of the runner's turn: writes what the turn queued, each
	// connection's frames together.
	void flushQueued();
	void keepWithinBudget();
	void doom(Connection& c, const std::string& why);
	void reap();
	void giveBackMemory();
	std::string describe(const Connection& c) const;
	void log(zt::LogLevel level, const std::string& line) const;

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
	// Per user with open connections; the connections point at their entry
	// (an unordered_map keeps its elements in place).
	std::unordered_map<uid_t, UserShare> users_;
	uint64_t buffered_ = 0;       // sum of the connections' accounted bytes
	uint64_t heldSinceTrim_ = 0;  // the most buffered_ was since memory was last given back
	static constexpr uint64_t kTrimAfterBytes = 1u << 20;
	std::vector<uint64_t> queuedTo_;  // ids of connections with frames of this turn to write
	std::vector<uint64_t> paused_;    // ids of connections whose reading is paused for what they owe
	QueueLedger::Repay repay_;
	uint64_t turnEnd_ = 0;  // the runner's handle of flushQueued
	// The frame being routed, kept so that its index's room is reused from
	// frame to frame, and the stamps of a frame whose path or source is too
	// long for its sender to keep them.
	zt::FlatView frame_;
	StampCache scratchStamps_;
};

}  // namespace courierd
