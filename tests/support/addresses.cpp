/*
 * Turns address text into network-order values with inet_pton, and finds a free UDP port by
 * letting the kernel choose one.
 */
#include "tests/support/addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wardex::test {

zt::Be32 ip4(const char* text)
{
	zt::Be32 a;
	EXPECT_EQ(inet_pton(AF_INET, text, &a.value), 1) << text;
	return a;
}

zt::Addr6 ip6(const char* text)
{
	zt::Addr6 a;
	EXPECT_EQ(inet_pton(AF_INET6, text, a.bytes.data()), 1) << text;
	return a;
}

uint16_t freeUdpPort()
{
	int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	// Zeroing leaves the port at 0, which makes bind pick a free one; getsockname then writes that
	// choice back here.
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t size = sizeof a;
	::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
	::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
	::close(fd);
	return ntohs(a.sin_port);
}

}  // namespace wardex::test
