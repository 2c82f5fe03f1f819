#include "platform/webhost/head_gate.h"

#include <microhttpd.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/courier/lstream.h"
#include "platform/webhost/own_status_line.h"
#include "platform/webhost/peer_address.h"
#include "platform/webhost/request_head.h"

namespace {

// After a refusal the client may still be sending its body; it is read and
// dropped up to this many bytes, so that closing with unread bytes (which
// resets the connection) does not take the reply from the client.
constexpr size_t kDrainLimit = 1 << 20;
// How long accepting rests when the process is out of descriptors.
constexpr int kAcceptPauseMs = 100;
constexpr int kEventsAtOnce = 64;
// How often connections that went quiet are looked for.
constexpr int kIdleCheckMs = 1000;

}  // namespace

struct HeadGate::Waiting {
	int fd;
	sockaddr_storage address;
	socklen_t addressLength;
	ConnectionTable::Entry* entry;
	std::chrono::steady_clock::time_point lastHeard;
	bool refused = false;  // answered: only draining is left
	size_t drained = 0;    // bytes dropped since the refusal
};

HeadGate::HeadGate(int listenFd, ConnectionTable& table, HandOver handOver)
	: listenFd_(listenFd), table_(table), handOver_(std::move(handOver)), peeked_(new char[kRequestHeadLimit])
{
}

HeadGate::~HeadGate() { stop(); }

bool HeadGate::start(std::string* error)
{
	poll_ = ::epoll_create1(EPOLL_CLOEXEC);
	wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	epoll_event listen{EPOLLIN, {.fd = listenFd_}};
	epoll_event wake{EPOLLIN, {.fd = wake_}};
	if (poll_ < 0 || wake_ < 0 || ::epoll_ctl(poll_, EPOLL_CTL_ADD, listenFd_, &listen) != 0 ||
		::epoll_ctl(poll_, EPOLL_CTL_ADD, wake_, &wake) != 0) {
		*error = std::string("cannot watch the listening socket: ") + strerror(errno);
		return false;
	}
	thread_ = std::thread([this] { run(); });
	return true;
}

void HeadGate::stop()
{
	if (thread_.joinable()) {
		uint64_t one = 1;
		while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
		}
		thread_.join();
	}
	while (!waiting_.empty())
		release(waiting_.begin()->first);
	for (int* fd : {&poll_, &wake_, &listenFd_}) {
		if (*fd >= 0)
			::close(*fd);
		*fd = -1;
	}
}

void HeadGate::run()
{
	epoll_event events[kEventsAtOnce];
	while (true) {
		int wait = acceptPaused_ ? kAcceptPauseMs : waiting_.empty() ? -1 : kIdleCheckMs;
		int n = ::epoll_wait(poll_, events, kEventsAtOnce, wait);
		if (n < 0 && errno != EINTR) {
			zt::logError({}, std::string("web server: waiting for connections failed: ") + strerror(errno));
			return;
		}
		if (acceptPaused_)
			pauseAccepting(false);
		for (int i = 0; i < n; i++) {
			int fd = events[i].data.fd;
			if (fd == wake_)
				return;
			if (fd == listenFd_) {
				acceptAll();
				continue;
			}
			auto found = waiting_.find(fd);
			if (found != waiting_.end())
				examine(*found->second, events[i].events);
		}
		closeIdle();
	}
}

void HeadGate::acceptAll()
{
	while (true) {
		auto waiting = std::make_unique<Waiting>();
		waiting->addressLength = sizeof waiting->address;
		sockaddr* address = reinterpret_cast<sockaddr*>(&waiting->address);
		int fd = ::accept4(listenFd_, address, &waiting->addressLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd < 0) {
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
				pauseAccepting(true);  // else each wait would wake at once for the same connection
			return;
		}
		const std::string peer = addressOf(address).str(true);
		if (!table_.admits(peer)) {
			::close(fd);
			continue;
		}
		waiting->fd = fd;
		waiting->lastHeard = std::chrono::steady_clock::now();
		waiting->entry = table_.opened(fd, peer);
		// Edge-triggered: the bytes peeked at stay on the socket, so only
		// new bytes (or the end) should wake the gate again.
		epoll_event watch{EPOLLIN | EPOLLRDHUP | EPOLLET, {.fd = fd}};
		Waiting& added = *waiting_.emplace(fd, std::move(waiting)).first->second;
		if (::epoll_ctl(poll_, EPOLL_CTL_ADD, fd, &watch) != 0)
			release(added.fd);
	}
}

void HeadGate::examine(Waiting& waiting, unsigned events)
{
	// Shut down by the table (its deadline, or room made for a newcomer),
	// or broken: bytes may still be there to peek, but nothing is served.
	if (events & (EPOLLHUP | EPOLLERR))
		return release(waiting.fd);
	waiting.lastHeard = std::chrono::steady_clock::now();
	if (waiting.refused)
		return drain(waiting);
	ssize_t n = ::recv(waiting.fd, peeked_.get(), kRequestHeadLimit, MSG_PEEK | MSG_DONTWAIT);
	if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
		return;
	if (n <= 0)
		return release(waiting.fd);
	HeadReading head = readRequestHead(std::string_view(peeked_.get(), size_t(n)));
	if (head.whole && head.fault)
		return refuse(waiting, *head.fault, !head.isHead);
	if (head.whole || size_t(n) == kRequestHeadLimit)
		return passOn(waiting.fd);
	// Half a head, and the client has stopped sending: nothing to answer.
	if (events & EPOLLRDHUP)
		release(waiting.fd);
}

void HeadGate::refuse(Waiting& waiting, const FramingFault& fault, bool withBody)
{
	const char* phrase = MHD_get_reason_phrase_for(unsigned(fault.status));
	writeNow(waiting.fd,
		ownStatusLineReply(fault.status, phrase ? phrase : "Bad Request",
			{{"Content-Type", "text/plain; charset=utf-8"}}, refusalText(fault) + "\n", withBody));
	zt::logDebug({},
		"refused a request head from " + addressOf(reinterpret_cast<sockaddr*>(&waiting.address)).str(true) + ": " +
			std::to_string(fault.status) + " " + fault.reason);
	// The reply ends the connection; the client's remaining bytes are read
	// and dropped until it closes, its time is up, or they grow too many.
	::shutdown(waiting.fd, SHUT_WR);
	waiting.refused = true;
	drain(waiting);
}

void HeadGate::drain(Waiting& waiting)
{
	while (waiting.drained < kDrainLimit) {
		ssize_t n = ::recv(waiting.fd, peeked_.get(), kRequestHeadLimit, MSG_DONTWAIT);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return;
		if (n <= 0)
			break;
		waiting.drained += size_t(n);
	}
	release(waiting.fd);
}

void HeadGate::release(int fd)
{
	auto found = waiting_.find(fd);
	if (found == waiting_.end())
		return;
	::epoll_ctl(poll_, EPOLL_CTL_DEL, fd, nullptr);
	// The table forgets the entry before its socket number is free again.
	table_.closed(found->second->entry);
	::close(fd);
	waiting_.erase(found);
}

void HeadGate::passOn(int fd)
{
	auto found = waiting_.find(fd);
	if (found == waiting_.end())
		return;
	::epoll_ctl(poll_, EPOLL_CTL_DEL, fd, nullptr);
	std::unique_ptr<Waiting> waiting = std::move(found->second);
	waiting_.erase(found);
	handOver_(fd, reinterpret_cast<sockaddr*>(&waiting->address), waiting->addressLength, waiting->entry);
}

void HeadGate::pauseAccepting(bool paused)
{
	acceptPaused_ = paused;
	epoll_event listen{paused ? 0u : unsigned(EPOLLIN), {.fd = listenFd_}};
	::epoll_ctl(poll_, EPOLL_CTL_MOD, listenFd_, &listen);
}

void HeadGate::closeIdle()
{
	const auto quietSince = std::chrono::steady_clock::now() - kConnectionIdleTime;
	for (auto it = waiting_.begin(); it != waiting_.end();) {
		int fd = it->first;
		bool quiet = it->second->lastHeard < quietSince;
		++it;
		if (quiet)
			release(fd);
	}
}
