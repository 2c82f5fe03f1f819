#include "tests/support/held_datagram_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/ports.h"

namespace wardex::test {

namespace {

int loopbackSocket(uint32_t address, uint16_t port)
{
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return -1;
	sockaddr_in at{};
	at.sin_family = AF_INET;
	at.sin_port = htons(port);
	at.sin_addr.s_addr = htonl(address);
	if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
}

}  // namespace

// One thread polls the listening sockets, one socket towards the peer for
// each asker with a datagram on its way (so that the peer's answer finds its
// way back by the socket it comes in on; the socket goes with the answer),
// and a pipe that wakes it for release() and for its end.
// Released datagrams go on a few at a time, the next as an answer comes:
// a burst of hundreds at once would overflow the peer's socket buffer, where
// the kernel drops what does not fit, and the test would wait for answers
// that nobody was asked for.
struct HeldDatagramRelay::Loop {
	// A peer with this many requests unanswered is sent no more until one is.
	static constexpr size_t kWindow = 16;
	// A request or an answer lost after all frees its place after this.
	static constexpr int kLostAfterMs = 1000;

	// An asker: the listening socket it sent to, and its own address.
	struct Asker {
		int listener;
		sockaddr_in from;
	};
	struct Held {
		Asker asker;
		std::string bytes;
	};

	uint16_t peerPort = 0;
	uint16_t port = 0;
	std::vector<int> listeners;
	int wake[2] = {-1, -1};
	std::thread thread;

	std::atomic<bool> released{false};  // everything goes on
	std::atomic<size_t> allowed{0};     // so many more go on, then it holds again
	std::atomic<size_t> taken{0};
	std::atomic<bool> ending{false};

	// Thread-only: what waits to go on, in the order it came; the socket
	// towards the peer of each asker awaiting an answer, and back.
	std::deque<Held> waiting;
	size_t unanswered = 0;
	std::map<std::tuple<int, uint32_t, uint16_t>, int> upstreamOf;
	std::map<int, Asker> askerOf;

	~Loop()
	{
		for (auto& [fd, asker] : askerOf)
			::close(fd);
		for (int fd : listeners)
			::close(fd);
		for (int fd : wake)
			if (fd >= 0)
				::close(fd);
	}

	static std::tuple<int, uint32_t, uint16_t> keyOf(const Asker& asker)
	{
		return {asker.listener, asker.from.sin_addr.s_addr, asker.from.sin_port};
	}

	int upstreamFor(const Asker& asker)
	{
		auto key = keyOf(asker);
		if (auto found = upstreamOf.find(key); found != upstreamOf.end())
			return found->second;
		int fd = loopbackSocket(INADDR_LOOPBACK, 0);
		sockaddr_in peer{};
		peer.sin_family = AF_INET;
		peer.sin_port = htons(peerPort);
		peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
			::close(fd);
			fd = -1;
		}
		if (fd >= 0) {
			upstreamOf[key] = fd;
			askerOf[fd] = asker;
		}
		return fd;
	}

	// Sends on what waits, as far as the window and the release allow.
	void pass()
	{
		while ((released || allowed > 0) && unanswered < kWindow && !waiting.empty()) {
			if (!released)
				allowed--;
			const Held& next = waiting.front();
			if (int upstream = upstreamFor(next.asker); upstream >= 0) {
				::send(upstream, next.bytes.data(), next.bytes.size(), 0);
				unanswered++;
			}
			waiting.pop_front();
		}
	}

	void takeFrom(int listener)
	{
		char buffer[65536];
		sockaddr_in from{};
		socklen_t size = sizeof from;
		ssize_t n;
		while ((n = ::recvfrom(listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size)) >= 0) {
			taken++;
			waiting.push_back(Held{Asker{listener, from}, std::string(buffer, size_t(n))});
			size = sizeof from;
		}
	}

	void answerFrom(int upstream)
	{
		char buffer[65536];
		const Asker asker = askerOf.at(upstream);
		ssize_t n;
		while ((n = ::recv(upstream, buffer, sizeof buffer, 0)) >= 0) {
			::sendto(asker.listener, buffer, size_t(n), 0, reinterpret_cast<const sockaddr*>(&asker.from),
				sizeof asker.from);
			if (unanswered > 0)
				unanswered--;
		}
		// Hundreds of askers come and go: their sockets would pile up.
		::close(upstream);
		askerOf.erase(upstream);
		upstreamOf.erase(keyOf(asker));
	}

	void run()
	{
		std::vector<pollfd> fds;
		while (!ending) {
			fds.clear();
			fds.push_back(pollfd{wake[0], POLLIN, 0});
			for (int fd : listeners)
				fds.push_back(pollfd{fd, POLLIN, 0});
			for (auto& [fd, asker] : askerOf)
				fds.push_back(pollfd{fd, POLLIN, 0});
			int ready = ::poll(fds.data(), fds.size(), unanswered > 0 ? kLostAfterMs : -1);
			if (ready == 0)
				unanswered = 0;
			if (ready > 0 && fds[0].revents) {
				char drained[64];
				while (::read(wake[0], drained, sizeof drained) > 0) {
				}
			}
			for (size_t i = 1; ready > 0 && i < fds.size(); i++) {
				if (!fds[i].revents)
					continue;
				if (i <= listeners.size())
					takeFrom(fds[i].fd);
				else
					answerFrom(fds[i].fd);
			}
			pass();
		}
	}

	void poke() { [[maybe_unused]] ssize_t ignored = ::write(wake[1], "x", 1); }
};

HeldDatagramRelay::HeldDatagramRelay(uint16_t peerPort, uint32_t addresses) : loop_(std::make_unique<Loop>())
{
	loop_->peerPort = peerPort;
	loop_->port = reservedPort();
	if (loop_->port == 0 || ::pipe2(loop_->wake, O_CLOEXEC | O_NONBLOCK) != 0)
		return;
	for (uint32_t n = 1; n <= addresses; n++) {
		int fd = loopbackSocket(INADDR_LOOPBACK - 1 + n, loop_->port);
		if (fd < 0)
			return;
		loop_->listeners.push_back(fd);
	}
	loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
}

HeldDatagramRelay::~HeldDatagramRelay()
{
	if (loop_->thread.joinable()) {
		loop_->ending = true;
		loop_->poke();
		loop_->thread.join();
	}
}

bool HeldDatagramRelay::listening() const { return loop_->thread.joinable(); }

uint16_t HeldDatagramRelay::port() const { return loop_->port; }

size_t HeldDatagramRelay::taken() const { return loop_->taken; }

void HeldDatagramRelay::release(size_t count)
{
	loop_->allowed += count;
	loop_->poke();
}

void HeldDatagramRelay::release()
{
	loop_->released = true;
	loop_->poke();
}

}  // namespace wardex::test
