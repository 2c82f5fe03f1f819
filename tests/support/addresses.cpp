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

}  // namespace wardex::test
