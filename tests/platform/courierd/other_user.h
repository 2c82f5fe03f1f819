// Connections of another user than the test's (which runs as root): a child
// process takes the uid and gid of "nobody" (or of another user), connects to the broker and hands
// each descriptor back over a socket pair. The kernel notes the connecting
// user at connect time, so the broker sees "nobody" on every one of them.
#pragma once

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bus_peer.h"

namespace courierd::testing {

constexpr uid_t kNobody = 65534;

namespace detail {

// A one-byte message with room for one descriptor (SCM_RIGHTS) beside it.
struct DescriptorMessage {
	char byte = 0;
	iovec iov{&byte, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	msghdr msg{};

	DescriptorMessage()
	{
		msg.msg_iov = &iov;
		msg.msg_iovlen = 1;
		msg.msg_control = control;
		msg.msg_controllen = sizeof control;
	}
	DescriptorMessage(const DescriptorMessage&) = delete;
	DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// The child's work; only system calls, as befits a fork of a threaded process.
[[noreturn]] inline void connectAndHandOver(const sockaddr_un& addr, int count, int channel, uid_t uid)
{
	if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
		::_exit(3);
	for (int i = 0; i < count; i++) {
		int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
			::_exit(4);
		DescriptorMessage m;
		cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
		c->cmsg_level = SOL_SOCKET;
		c->cmsg_type = SCM_RIGHTS;
		c->cmsg_len = CMSG_LEN(sizeof(int));
		std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
		if (::sendmsg(channel, &m.msg, MSG_NOSIGNAL) != 1)
			::_exit(5);
		::close(fd);
	}
	::_exit(0);
}

inline int receiveDescriptor(int channel)
{
	DescriptorMessage m;
	if (::recvmsg(channel, &m.msg, MSG_CMSG_CLOEXEC) != 1)
		return -1;
	cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
	if (!c || c->cmsg_type != SCM_RIGHTS)
		return -1;
	int fd = -1;
	std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
	return fd;
}

}  // namespace detail

// count connections to socketPath made by the user uid (with a group of the
// same number); fewer when that failed (the test then sees the shortfall).
inline std::vector<std::unique_ptr<wardex::test::BusPeer>> connectAsUser(const std::string& socketPath, int count,
	uid_t uid)
{
	std::vector<std::unique_ptr<wardex::test::BusPeer>> peers;
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	if (socketPath.size() >= sizeof addr.sun_path)
		return peers;
	std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
	int channel[2];
	if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
		return peers;
	pid_t child = ::fork();
	if (child == 0) {
		::close(channel[0]);
		detail::connectAndHandOver(addr, count, channel[1], uid);
	}
	::close(channel[1]);
	for (int i = 0; child > 0 && i < count; i++) {
		int fd = detail::receiveDescriptor(channel[0]);
		if (fd < 0)
			break;
		peers.push_back(wardex::test::BusPeer::adopt(fd));
	}
	::close(channel[0]);
	if (child > 0)
		::waitpid(child, nullptr, 0);
	return peers;
}

// count connections made by "nobody".
inline std::vector<std::unique_ptr<wardex::test::BusPeer>> connectAsNobody(const std::string& socketPath, int count)
{
	return connectAsUser(socketPath, count, kNobody);
}

inline std::unique_ptr<wardex::test::BusPeer> connectAsNobody(const std::string& socketPath)
{
	auto peers = connectAsNobody(socketPath, 1);
	return peers.empty() ? nullptr : std::move(peers.front());
}

}  // namespace courierd::testing
