// A raw broker connection for tests: frames out and in, blocking with a
// time-out, no looper and no handlers. What the tests use to play a process
// exactly as the broker sees one, malformed frames included.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/frame.h"
#include "platform/courier/message.h"

namespace wardex::test {

class BusPeer {
public:
	using Path = std::vector<uint32_t>;
	static constexpr std::chrono::milliseconds kDefaultWait{5000};

	// Connects to the broker's socket; nullptr (the reason in *error) when
	// nobody accepts there.
	static std::unique_ptr<BusPeer> connect(const std::string& socketPath, std::string* error = nullptr);
	// Takes over a connected descriptor, e.g. one another user's process made.
	static std::unique_ptr<BusPeer> adopt(int fd) { return std::unique_ptr<BusPeer>(new BusPeer(fd)); }

	// Sends a hello and returns the broker's answer (nullopt when the
	// connection ended or nothing came). On success number() is set.
	std::optional<zt::message> hello(const Path& serves = {}, std::optional<uint32_t> wantBits = std::nullopt,
		std::chrono::milliseconds wait = kDefaultWait);
	uint32_t number() const { return number_; }

	// Sends one message, or bytes as they are (length prefix included);
	// returns once everything is written. False when the connection failed.
	bool send(const zt::message& m, std::chrono::milliseconds wait = kDefaultWait);
	bool sendBytes(std::string bytes, std::chrono::milliseconds wait = kDefaultWait);

	// The next message; nullopt when the connection ended, nothing came in
	// time or a frame did not parse (error() says which).
	std::optional<zt::message> receive(std::chrono::milliseconds wait = kDefaultWait);

	// A request to path: SYS_TO, SYS_COMMAND, SYS_WANTS_REPLY and a fresh
	// SYS_REQID are set on body; waits for the reply with that id. Messages
	// that come in between are kept for later receive() calls.
	std::optional<zt::message> call(const Path& path, uint32_t command, zt::message body = {},
		std::chrono::milliseconds wait = kDefaultWait);

	// Reads and discards until the broker closes the connection; false when it
	// is still open after wait.
	bool waitClosed(std::chrono::milliseconds wait = kDefaultWait);

	bool closed() const { return closed_; }
	const std::string& error() const { return error_; }
	int fd() const { return socket_->fd(); }

private:
	explicit BusPeer(int fd);
	bool flushAll(std::chrono::milliseconds wait);
	// Reads into frames_ until one is there; false on end or time-out.
	bool fill(std::chrono::steady_clock::time_point deadline);

	std::unique_ptr<zt::FrameSocket> socket_;
	std::deque<std::string> frames_;    // payloads read and not yet handed out
	std::deque<zt::message> heldBack_;  // messages that arrived during call()
	uint32_t number_ = 0;
	uint32_t lastRequestId_ = 0;
	bool closed_ = false;
	std::string error_;
};

}  // namespace wardex::test
