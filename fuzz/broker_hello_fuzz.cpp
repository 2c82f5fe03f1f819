// What a new connection sends first, as arbitrary bytes: length prefixes,
// partial frames, hellos with odd fields and whatever follows them. The broker,
// hosted here on a Unix socket in a folder of its own, must answer or close
// the connection and never crash; once the peer has ended, the connection
// must be gone and nothing may stay buffered for it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/courier/runner.h"
#include "platform/courierd/broker.h"

namespace {

// Steps enough for any input to be read and answered; more means the broker
// stopped making progress.
constexpr int kMaxRounds = 100000;

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "broker_hello_fuzz: %s\n", what);
		std::abort();
	}
}

struct Host {
	zt::ThinRunner runner;
	std::unique_ptr<courierd::Broker> broker;
	std::string folder;
	sockaddr_un addr{};

	Host()
	{
		char name[] = "/tmp/broker_hello_fuzz.XXXXXX";
		check(::mkdtemp(name) != nullptr, "cannot make a folder for the socket");
		folder = name;
		courierd::BrokerOptions options;
		options.socketPath = folder + "/courier.sock";
		options.usersFile = folder + "/users";  // none: the default rights
		options.maxBuffered = 1 << 20;          // small enough for inputs to reach it
		options.log = [](const std::string&) {};
		broker = std::make_unique<courierd::Broker>(runner, options);
		std::string error;
		check(broker->start(error), "the broker does not start");
		addr.sun_family = AF_UNIX;
		std::memcpy(addr.sun_path, options.socketPath.c_str(), options.socketPath.size() + 1);
	}
};

Host* hosted = nullptr;

// At the fuzzer's exit: the socket file goes with the broker, then its folder.
void removeHost()
{
	hosted->broker->stop();
	::rmdir(hosted->folder.c_str());
}

Host& host()
{
	if (!hosted) {
		hosted = new Host;  // lives as long as the process: one broker for every input
		std::atexit(removeHost);
	}
	return *hosted;
}

// Reads and drops what the broker sent; false once it closed the connection.
bool drain(int fd)
{
	char buf[65536];
	for (;;) {
		ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
		if (n > 0)
			continue;
		if (n < 0 && errno == EINTR)
			continue;
		return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Host& h = host();
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	check(fd >= 0, "socket");
	check(::connect(fd, reinterpret_cast<const sockaddr*>(&h.addr), sizeof h.addr) == 0, "connect");

	size_t sent = 0;
	bool open = true;
	for (int round = 0; open && sent < size; round++) {
		check(round < kMaxRounds, "the broker stopped reading");
		ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
		if (n > 0)
			sent += size_t(n);
		else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			break;  // the broker closed the connection already
		h.runner.step(false);
		open = drain(fd);
	}
	::shutdown(fd, SHUT_WR);
	for (int round = 0; open; round++) {
		check(round < kMaxRounds, "a connection outlived its peer's end");
		h.runner.step(false);
		open = drain(fd);
	}
	::close(fd);
	check(h.broker->connectionCount() == 0, "a closed connection is still counted");
	check(h.broker->bufferedBytes() == 0, "bytes stay buffered for a connection that is gone");
	return 0;
}
