// Reserved ports: tests running side by side never get the same port for
// their peers, and the port is free for the peer itself.
#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

namespace wardex::test {
namespace {

// Whether another process could take the port's lock now.
bool anotherProcessCouldReserve(uint16_t port)
{
	pid_t child = ::fork();
	if (child == 0) {
		std::string path = "/tmp/wardex-test-ports/" + std::to_string(port);
		int fd = ::open(path.c_str(), O_RDWR);
		_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
	}
	int status = 0;
	::waitpid(child, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReservedPorts, AreOutsideTheOutgoingRangeFreeForThePeerAndRefusedToEveryoneElse)
{
	std::set<uint16_t> seen;
	for (int i = 0; i < 20; i++) {
		uint16_t port = reservedPort();
		ASSERT_GE(port, 20000);
		ASSERT_LT(port, 32768);
		EXPECT_TRUE(seen.insert(port).second) << "port " << port << " reserved twice";
		EXPECT_TRUE(bindsOnLoopback(SOCK_STREAM, port)) << port;
		EXPECT_TRUE(bindsOnLoopback(SOCK_DGRAM, port)) << port;
		EXPECT_FALSE(anotherProcessCouldReserve(port)) << port;
	}
}

}  // namespace
}  // namespace wardex::test
