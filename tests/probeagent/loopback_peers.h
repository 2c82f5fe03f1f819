// Real peers on loopback for the probe agent's tests: a TCP server that plays
// a scripted service (greeting, answers, silence), a UDP responder, and a
// datagram catcher. Each serves on its own thread until destroyed.
#pragma once

#include "tests/support/ports.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wardex::test {

// What a scripted TCP service does on each connection.
struct TcpScript {
	std::string greeting;  // sent as soon as the connection is accepted
	// Answers in order: when what the client sent since the last answer ends
	// with .first, .second is sent back.
	std::vector<std::pair<std::string, std::string>> answers;
	bool echo = false;         // send back whatever arrives
	bool closeAtOnce = false;  // close each connection right after accepting (and greeting)

	TcpScript& greet(std::string text)
	{
		greeting = std::move(text);
		return *this;
	}
	TcpScript& answer(std::string request, std::string reply)
	{
		answers.emplace_back(std::move(request), std::move(reply));
		return *this;
	}
	TcpScript& echoing()
	{
		echo = true;
		return *this;
	}
	TcpScript& closing()
	{
		closeAtOnce = true;
		return *this;
	}
};

class TcpResponder {
public:
	explicit TcpResponder(TcpScript script);
	~TcpResponder();
	uint16_t port() const { return port_; }
	int accepted() const { return accepted_.load(); }
	// Connections the client side has closed.
	int closedByClients() const { return closedByClients_.load(); }
	// Everything the clients sent, connection after connection.
	std::string received() const;

private:
	void run();
	void serve(int fd);

	TcpScript script_;
	int listenFd_ = -1;
	int stopFd_ = -1;
	uint16_t port_ = 0;
	std::atomic<int> accepted_{0};
	std::atomic<int> closedByClients_{0};
	mutable std::mutex mutex_;
	std::string received_;
	std::thread thread_;
};

// A TCP listener that accepts in its backlog but never reads or writes.
class SilentListener {
public:
	SilentListener();
	~SilentListener();
	uint16_t port() const { return port_; }

private:
	int fd_ = -1;
	uint16_t port_ = 0;
};

// Receives datagrams on 127.0.0.1 and answers each as answer() says (no
// answer when it gives nullopt), from its own port or, with fromOtherPort,
// from a second socket.
class UdpResponder {
public:
	using Answer = std::function<std::optional<std::string>(const std::string& datagram)>;
	explicit UdpResponder(Answer answer = {}, bool fromOtherPort = false);
	// Answers every datagram with the same bytes.
	static Answer always(std::string reply);
	~UdpResponder();
	uint16_t port() const { return port_; }
	// The datagrams received so far.
	std::vector<std::string> received() const;
	// Waits until at least n datagrams came; false after wait.
	bool waitFor(size_t n, std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

private:
	void run();

	Answer answer_;
	int fd_ = -1;
	int otherFd_ = -1;  // answers go out here with fromOtherPort
	int stopFd_ = -1;
	uint16_t port_ = 0;
	mutable std::mutex mutex_;
	std::vector<std::string> received_;
	std::thread thread_;
};

}  // namespace wardex::test
