// The channel's wiring into the runner: socket interest, events and time-outs.
#include "platform/talmord/resolver_channel.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/kitbag/address.h"

namespace talmord {

namespace {

// A server that does not answer is asked again once; then the question fails.
constexpr int kTryTimeoutMs = 1500;
constexpr int kTries = 2;

std::string serverText(const ares_addr_port_node& server)
{
	char text[INET6_ADDRSTRLEN] = "";
	::inet_ntop(server.family, &server.addr, text, sizeof text);
	return text;
}

// Goes by the address alone, so a server's port plays no part; a family other than IPv4 or IPv6
// counts as outside the list.
bool allowedServer(const zt::AllowList& allowed, const ares_addr_port_node& server)
{
	if (server.family == AF_INET)
		return allowed.allows(zt::IPv4::fromBe32(server.addr.addr4.s_addr));
	if (server.family == AF_INET6) {
		zt::IPv6::Bytes bytes;
		std::copy_n(reinterpret_cast<const uint8_t*>(&server.addr.addr6), bytes.size(), bytes.begin());
		return allowed.allows(zt::IPv6(bytes));
	}
	return false;
}

}  // namespace

std::unique_ptr<AresChannel> AresChannel::open(zt::ThinRunner& runner, const char* lookups, std::string* error)
{
	// Made before the c-ares channel because its address is the callback data, which must stay the
	// same for as long as c-ares may report sockets.
	std::unique_ptr<AresChannel> channel(new AresChannel(runner));
	ares_options options{};
	options.sock_state_cb = &AresChannel::onSocketState;
	options.sock_state_cb_data = channel.get();
	options.lookups = const_cast<char*>(lookups);
	options.timeout = kTryTimeoutMs;
	options.tries = kTries;
	int status = ares_init_options(&channel->channel_, &options,
		ARES_OPT_SOCK_STATE_CB | ARES_OPT_LOOKUPS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
	if (status != ARES_SUCCESS) {
		// Null makes the destructor skip ares_destroy for a channel that was never set up.
		channel->channel_ = nullptr;
		if (error)
			*error = ares_strerror(status);
		return nullptr;
	}
	return channel;
}

AresChannel::~AresChannel()
{
	// Goes first, while the timer, the runner and watched_ still exist: it answers open questions
	// and closes sockets, which calls onSocketState and shrinks watched_. The loop below removes
	// what is left.
	if (channel_)
		ares_destroy(channel_);
	timer_.stop();
	for (ares_socket_t fd : watched_)
		runner_.removeSocket(fd);
}

size_t AresChannel::keepAllowedServers(const zt::AllowList& allowed, std::vector<std::string>* refused)
{
	ares_addr_port_node* servers = nullptr;
	if (ares_get_servers_ports(channel_, &servers) != ARES_SUCCESS)
		return 0;
	// Unlinks the refused ones from the list c-ares gave, which it frees whole.
	std::vector<ares_addr_port_node> kept;
	for (ares_addr_port_node* s = servers; s; s = s->next) {
		if (allowedServer(allowed, *s))
			kept.push_back(*s);
		else if (refused)
			refused->push_back(serverText(*s));
	}
	ares_free_data(servers);
	// Linked only once kept has stopped growing, since push_back may move the nodes; the copied
	// next pointers still lead into the freed list.
	for (size_t i = 0; i < kept.size(); i++)
		kept[i].next = i + 1 < kept.size() ? &kept[i + 1] : nullptr;
	ares_set_servers_ports(channel_, kept.empty() ? nullptr : &kept[0]);
	return kept.size();
}

void AresChannel::settle()
{
	timeval wait{};
	if (!ares_timeout(channel_, nullptr, &wait)) {
		timer_.stop();
		return;
	}
	// Rounded up: a timer that fires early finds nothing due and would spin.
	long ms = long(wait.tv_sec) * 1000 + (long(wait.tv_usec) + 999) / 1000;
	// No descriptor is passed, so c-ares handles only what is overdue. A wait of 1 s and 200 µs
	// arms 1000 + 1199 / 1000 = 1001 ms.
	timer_.setCallback([this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
	timer_.start(std::chrono::milliseconds(ms));
}

void AresChannel::onSocketState(void* self, ares_socket_t fd, int readable, int writable)
{
	AresChannel& channel = *static_cast<AresChannel*>(self);
	auto it = std::find(channel.watched_.begin(), channel.watched_.end(), fd);
	// Neither direction wanted means c-ares is done with the socket; it leaves the runner now,
	// before its number can be reused.
	if (!readable && !writable) {
		if (it != channel.watched_.end()) {
			channel.runner_.removeSocket(fd);
			channel.watched_.erase(it);
		}
		return;
	}
	uint32_t interest = (readable ? zt::ThinRunner::Read : 0) | (writable ? zt::ThinRunner::Write : 0);
	if (it != channel.watched_.end()) {
		channel.runner_.changeSocket(fd, interest);
		return;
	}
	channel.watched_.push_back(fd);
	channel.runner_.addSocket(fd, interest, [&channel](int ready, uint32_t events) {
		// A hang-up or error is read, so that c-ares sees it and moves on.
		bool read = events & (zt::ThinRunner::Read | zt::ThinRunner::Error);
		bool write = events & zt::ThinRunner::Write;
		// An error alone gives process(ready, ARES_SOCKET_BAD), a read attempt without a write.
		channel.process(read ? ready : ARES_SOCKET_BAD, write ? ready : ARES_SOCKET_BAD);
	});
}

void AresChannel::process(ares_socket_t readFd, ares_socket_t writeFd)
{
	// Answer callbacks may run in here and deadlines move, hence settle() afterwards; such a
	// callback must not destroy this channel, which is still used.
	ares_process_fd(channel_, readFd, writeFd);
	settle();
}

}  // namespace talmord
