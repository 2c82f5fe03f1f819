#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <sys/stat.h>

namespace wardex::test {

namespace {

// Below the usual start of the kernel's range for outgoing ports (32768).
constexpr uint16_t kFirstPort = 20000;
constexpr uint16_t kPortCount = 12000;
constexpr const char* kLockFolder = "/tmp/wardex-test-ports";

// The lock file's descriptor stays open (and the lock held) until the process
// exits; the kernel lets it go then, whatever way the test ends.
bool lockPort(uint16_t port)
{
	::mkdir(kLockFolder, 01777);
	std::string path = std::string(kLockFolder) + "/" + std::to_string(port);
	int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return false;
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		::close(fd);
		return false;
	}
	return true;
}

}  // namespace

bool bindsOnLoopback(int type, uint16_t port)
{
	int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(port);
	bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
	::close(fd);
	return bound;
}

uint16_t reservedPort()
{
	static std::mt19937 pick{std::random_device{}()};
	for (int attempt = 0; attempt < 1000; attempt++) {
		uint16_t port = uint16_t(kFirstPort + pick() % kPortCount);
		if (lockPort(port) && bindsOnLoopback(SOCK_STREAM, port) && bindsOnLoopback(SOCK_DGRAM, port))
			return port;
	}
	ADD_FAILURE() << "no free loopback port to reserve in " << kFirstPort << "-" << kFirstPort + kPortCount - 1;
	return 0;
}

}  // namespace wardex::test
