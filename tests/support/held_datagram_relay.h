// HeldDatagramRelay: a UDP relay on loopback in front of a test's peer (such
// as snmpd) that holds every datagram it takes until the test lets them go.
// While they are held, the requests that the program under test has out at
// once stay out, and the test can count them and look at what waits behind
// them, without racing the peer's answers; once released, the held
// datagrams and every later one go on to the peer in the order they came, a
// few at a time as the peer answers, and each answer back to the socket that
// asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wardex::test {

class HeldDatagramRelay {
public:
	// Listens on one reserved port of 127.0.0.1 up to 127.0.0.<addresses>,
	// relaying to peerPort on 127.0.0.1.
	HeldDatagramRelay(uint16_t peerPort, uint32_t addresses = 1);
	~HeldDatagramRelay();
	HeldDatagramRelay(const HeldDatagramRelay&) = delete;
	HeldDatagramRelay& operator=(const HeldDatagramRelay&) = delete;

	// Whether it listens on every address (port() then names the port).
	bool listening() const;
	uint16_t port() const;
	// Datagrams taken from askers so far, held or passed on.
	size_t taken() const;
	// The held datagrams go on, and every later one.
	void release();
	// The next count datagrams go on, held or to come; then it holds again.
	void release(size_t count);

private:
	struct Loop;
	std::unique_ptr<Loop> loop_;
};

}  // namespace wardex::test
