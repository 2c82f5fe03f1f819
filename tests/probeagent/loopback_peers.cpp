// Loopback peers for the probe agent's tests.
#include "tests/probeagent/loopback_peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wardex::test {

namespace {

// Each responder binds its socket in the constructor, so the port is known when that returns, and
// then serves from one thread that blocks in poll. An eventfd sits in the same poll set: the
// destructor writes it, joins the thread and only then closes the descriptors, so the loop never
// polls a closed or reused number. The test and the serving thread meet in the received data,
// guarded by a mutex, and in atomic counters. SilentListener needs no thread, because the kernel
// completes handshakes from the listen backlog.
int boundSocket(int type, uint16_t* port)
{
	int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
		return -1;
	// The bind asked for port 0, so the kernel chose a free one; getsockname is how the caller
	// learns which.
	socklen_t length = sizeof a;
	::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
	*port = ntohs(a.sin_port);
	return fd;
}

// send may take only part of the data, hence the loop. An error ends it silently, and MSG_NOSIGNAL
// makes a departed client such an error instead of a SIGPIPE that would end the test program.
void sendAll(int fd, const std::string& data)
{
	size_t at = 0;
	while (at < data.size()) {
		ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
		if (n <= 0)
			return;
		at += size_t(n);
	}
}

// The loops never read the counter back, so the eventfd stays readable and a wake that comes
// before the thread reaches poll is not lost.
void wake(int eventFd)
{
	uint64_t one = 1;
	[[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
}

bool endsWith(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TcpResponder::TcpResponder(TcpScript script) : script_(std::move(script))
{
	listenFd_ = boundSocket(SOCK_STREAM, &port_);
	::listen(listenFd_, 1024);
	stopFd_ = ::eventfd(0, EFD_CLOEXEC);
	thread_ = std::thread([this] { run(); });
}

TcpResponder::~TcpResponder()
{
	wake(stopFd_);
	thread_.join();
	::close(listenFd_);
	::close(stopFd_);
}

std::string TcpResponder::received() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return received_;
}

// One thread polls the listener and every open connection.
void TcpResponder::run()
{
	struct Client {
		int fd;
		size_t next = 0;      // index of the next answer
		std::string pending;  // received since the last answer
	};
	std::vector<Client> clients;
	for (;;) {
		// Rebuilt every round as clients come and go. Slots 0 and 1 are fixed, so client i is
		// always at fds[i + 2].
		std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
		for (const Client& c : clients)
			fds.push_back({c.fd, POLLIN, 0});
		if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
			break;
		if (fds[0].revents)
			break;
		// Going backwards, an erase shifts only clients already visited, and i + 2 still names the
		// right slot for the rest. New clients are appended after this loop, so each one seen here
		// has a slot.
		for (size_t i = clients.size(); i-- > 0;) {
			if (!fds[i + 2].revents)
				continue;
			Client& c = clients[i];
			char buf[4096];
			ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
			// An orderly close (0) and an error such as a reset both count as closed by the
			// client.
			if (n <= 0) {
				closedByClients_++;
				::close(c.fd);
				clients.erase(clients.begin() + long(i));
				continue;
			}
			std::string got(buf, size_t(n));
			{
				std::lock_guard<std::mutex> lock(mutex_);
				received_ += got;
			}
			if (script_.echo)
				sendAll(c.fd, got);
			c.pending += got;
			// Matching the end of the collected text finds a request split over several reads:
			// "A\r" then "\n" matches "A\r\n" on the second. At most one answer goes out per read.
			if (c.next < script_.answers.size() && endsWith(c.pending, script_.answers[c.next].first)) {
				sendAll(c.fd, script_.answers[c.next++].second);
				c.pending.clear();
			}
		}
		if (fds[1].revents) {
			int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
			if (fd >= 0) {
				accepted_++;
				sendAll(fd, script_.greeting);
				if (script_.closeAtOnce)
					::close(fd);
				else
					clients.push_back(Client{fd, 0, {}});
			}
		}
	}
	for (const Client& c : clients)
		::close(c.fd);
}

SilentListener::SilentListener()
{
	fd_ = boundSocket(SOCK_STREAM, &port_);
	::listen(fd_, 16);
}

SilentListener::~SilentListener() { ::close(fd_); }

UdpResponder::UdpResponder(Answer answer, bool fromOtherPort) : answer_(std::move(answer))
{
	fd_ = boundSocket(SOCK_DGRAM, &port_);
	int bytes = 4 << 20;  // room for bursts of hundreds of datagrams
	::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
	uint16_t otherPort = 0;
	if (fromOtherPort)
		otherFd_ = boundSocket(SOCK_DGRAM, &otherPort);
	stopFd_ = ::eventfd(0, EFD_CLOEXEC);
	thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder()
{
	wake(stopFd_);
	thread_.join();
	::close(fd_);
	if (otherFd_ >= 0)
		::close(otherFd_);
	::close(stopFd_);
}

UdpResponder::Answer UdpResponder::always(std::string reply)
{
	return [reply](const std::string&) { return std::optional<std::string>(reply); };
}

std::vector<std::string> UdpResponder::received() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return received_;
}

// Tests the count before the deadline, so datagrams already there succeed even with a wait of
// zero.
bool UdpResponder::waitFor(size_t n, std::chrono::milliseconds wait) const
{
	auto until = std::chrono::steady_clock::now() + wait;
	while (received().size() < n) {
		if (std::chrono::steady_clock::now() >= until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

void UdpResponder::run()
{
	for (;;) {
		pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
		if (::poll(fds, 2, -1) < 0 && errno != EINTR)
			return;
		if (fds[0].revents)
			return;
		char buf[65536];
		sockaddr_in from{};
		socklen_t length = sizeof from;
		ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
		if (n < 0)
			continue;
		// A length of 0 gets here too: an empty datagram is valid and is recorded like the others.
		std::string datagram(buf, size_t(n));
		{
			std::lock_guard<std::mutex> lock(mutex_);
			received_.push_back(datagram);
		}
		// Runs on the serving thread, outside the lock. Without an answer function nothing is
		// sent, while an empty string still sends an empty datagram.
		std::optional<std::string> reply = answer_ ? answer_(datagram) : std::nullopt;
		if (reply)
			::sendto(otherFd_ >= 0 ? otherFd_ : fd_, reply->data(), reply->size(), 0,
				reinterpret_cast<sockaddr*>(&from), length);
	}
}

}  // namespace wardex::test
