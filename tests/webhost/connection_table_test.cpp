// The host's table of connections on its own: socket pairs stand in for
// clients, and a client sees the end of its stream when the table shuts its
// connection down.
#include "platform/webhost/connection_table.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class Clients {
public:
	~Clients()
	{
		for (auto [host, client] : pairs_) {
			::close(host);
			::close(client);
		}
	}
	// The host's end of a new client's connection.
	int connect()
	{
		int fds[2];
		if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
			return -1;
		pairs_.emplace_back(fds[0], fds[1]);
		return fds[0];
	}
	// Which clients' connections were shut down, in the order they came.
	std::string shut()
	{
		std::string seen;
		for (size_t i = 0; i < pairs_.size(); i++) {
			pollfd p{pairs_[i].second, POLLIN, 0};
			char c;
			if (::poll(&p, 1, 0) > 0 && ::recv(p.fd, &c, 1, MSG_DONTWAIT) == 0)
				seen += char('a' + i);
		}
		return seen;
	}

private:
	std::vector<std::pair<int, int>> pairs_;
};

}  // namespace

TEST(ConnectionTable, ANewcomerToAFullTableClosesTheOldestConnectionStillWaiting)
{
	ConnectionTable table({std::chrono::milliseconds(0), 3, 0});
	Clients clients;
	auto* a = table.opened(clients.connect(), "x");
	auto* b = table.opened(clients.connect(), "x");
	auto* c = table.opened(clients.connect(), "y");
	table.requestArrived(a);
	EXPECT_EQ(clients.shut(), "");
	// Full: the oldest still waiting for its request is b, as a is served.
	auto* d = table.opened(clients.connect(), "z");
	EXPECT_EQ(clients.shut(), "b");
	table.closed(b);
	// Once every other is being served, the newcomer itself is refused.
	table.requestArrived(c);
	table.requestArrived(d);
	table.opened(clients.connect(), "w");
	EXPECT_EQ(clients.shut(), "be");
	// A reply sent makes a connection wait for its next request again.
	table.replySent(a);
	table.opened(clients.connect(), "w");
	EXPECT_EQ(clients.shut(), "abe");
}

TEST(ConnectionTable, OneAddressHoldsAtMostItsShare)
{
	ConnectionTable table({std::chrono::milliseconds(0), 0, 2});
	Clients clients;
	ASSERT_TRUE(table.admits("x"));
	auto* first = table.opened(clients.connect(), "x");
	ASSERT_TRUE(table.admits("x"));
	table.opened(clients.connect(), "x");
	EXPECT_FALSE(table.admits("x"));
	EXPECT_TRUE(table.admits("y"));
	table.closed(first);
	EXPECT_TRUE(table.admits("x"));
	EXPECT_EQ(clients.shut(), "");
}
