/*
 * Runs the peers as forked children over stream sockets, where a read may end in the middle of a
 * frame. Each loop therefore gathers bytes in a buffer, handles the frames that are whole and
 * keeps the rest for the next read. The echo and the pager share one answering loop and differ in
 * the answer they pass to it. The relay is a single-threaded epoll loop that matches replies to
 * clients by order alone. The load client is held and released through pipes closed by its parent.
 */
#include "bench/bare_peers.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string_view>
#include <unordered_map>

#include "bench/child_process.h"
#include "bench/frame_io.h"
#include "platform/courier/frame.h"

namespace bench {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Appends what fd holds now to buffer; false at its end.
bool readSome(int fd, std::string& buffer)
{
	char chunk[kReadChunk];
	ssize_t n = read(fd, chunk, sizeof chunk);
	// End of stream and a read error both count as the end, so callers have one case to handle.
	if (n <= 0)
		return false;
	buffer.append(chunk, size_t(n));
	return true;
}

int listenUnix(const std::string& path)
{
	sockaddr_un address;
	int fd = unixSocket(path, &address);
	// A socket file left by an earlier run would make bind fail with "address in use".
	unlink(path.c_str());
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0)
		return -1;
	return fd;
}

// Routes by order: waiting_ holds one entry for each frame sent to the echo and not yet answered,
// oldest first, and each reply takes the front entry. This holds only while the echo sends one
// reply per frame, in order.
class Relay {
public:
	Relay(int listenFd, int echoFd) : listen_(listenFd), echo_(echoFd), poll_(epoll_create1(0))
	{
		watch(listen_);
		watch(echo_);
	}
	void run()
	{
		epoll_event events[64];
		for (;;) {
			// On an error n is -1, the inner loop does nothing and the wait starts again. The
			// watches are level-triggered, so bytes beyond one read's chunk are reported again at
			// the next wait.
			int n = epoll_wait(poll_, events, 64, -1);
			for (int i = 0; i < n; i++) {
				int fd = events[i].data.fd;
				if (fd == listen_)
					accepted(accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC));
				else if (fd == echo_)
					fromEcho();
				else
					fromClient(fd);
			}
		}
	}

private:
	void watch(int fd)
	{
		epoll_event event{};
		event.events = EPOLLIN;
		event.data.fd = fd;
		epoll_ctl(poll_, EPOLL_CTL_ADD, fd, &event);
	}
	void accepted(int fd)
	{
		if (fd < 0)
			return;
		clients_[fd].clear();
		watch(fd);
	}
	void fromClient(int fd)
	{
		std::string& buffer = clients_[fd];
		// The departed client's entries become -1 instead of being removed, since removing them
		// would shift later replies to the wrong clients. It happens before close, because the
		// next accepted connection may get the same descriptor number.
		if (!readSome(fd, buffer)) {
			// Replies still owed to it go nowhere.
			for (int& waiting : waiting_)
				if (waiting == fd)
					waiting = -1;
			clients_.erase(fd);
			close(fd);
			return;
		}
		size_t frames = 0;
		// Only whole frames go on: the clients share the one stream to the echo, and a partial
		// frame could be split by another client's bytes.
		size_t bytes = completeFrames(buffer, &frames);
		if (!frames)
			return;
		writeFull(echo_, buffer.data(), bytes);
		// One entry per frame: three whole frames from descriptor 7 append 7, 7, 7.
		waiting_.insert(waiting_.end(), frames, fd);
		buffer.erase(0, bytes);
	}
	void fromEcho()
	{
		if (!readSome(echo_, echoBuffer_))
			_exit(0);
		size_t at = 0;
		// With two whole 30-byte frames and 10 bytes of a third in the buffer, at stops at 60 and
		// the 10 bytes stay for the next read.
		while (echoBuffer_.size() - at >= zt::kFramePrefixBytes) {
			size_t length = zt::kFramePrefixBytes + zt::framePayloadLength(echoBuffer_.data() + at);
			if (at + length > echoBuffer_.size())
				break;
			int to = waiting_.front();
			waiting_.pop_front();
			if (to >= 0)
				writeFull(to, echoBuffer_.data() + at, length);
			at += length;
		}
		echoBuffer_.erase(0, at);
	}

	int listen_, echo_, poll_;
	std::unordered_map<int, std::string> clients_;  // bytes of a frame not yet whole
	std::deque<int> waiting_;                       // who each reply in flight goes to
	std::string echoBuffer_;
};

// answer(frame, out) on each whole frame that comes on a socket pair's end,
// in a forked child, out written back after each read; *clientFd is the
// other end.
template <class Answer>
pid_t startAnswering(int* clientFd, Answer answer)
{
	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
		return -1;
	pid_t pid = forkChild();
	if (pid == 0) {
		// With the child's copy of the parent's end closed, the parent closing clientFd ends the
		// read loop and so the child.
		close(fds[0]);
		std::string buffer, out;
		while (readSome(fds[1], buffer)) {
			size_t at = 0;
			out.clear();
			while (buffer.size() - at >= zt::kFramePrefixBytes) {
				size_t length = zt::kFramePrefixBytes + zt::framePayloadLength(buffer.data() + at);
				if (at + length > buffer.size())
					break;
				answer(std::string_view(buffer.data() + at, length), out);
				at += length;
			}
			if (!out.empty() && !writeFull(fds[1], out.data(), out.size()))
				break;
			buffer.erase(0, at);
		}
		_exit(0);
	}
	close(fds[1]);
	*clientFd = fds[0];
	return pid;
}

}  // namespace

pid_t startBareEcho(int* clientFd)
{
	// Whole frames go back as they came, without a look inside them.
	return startAnswering(clientFd, [](std::string_view frame, std::string& out) { out.append(frame); });
}

pid_t startBarePager(int* clientFd, const std::vector<std::string>& replies)
{
	if (replies.empty())
		return -1;
	size_t next = 0;
	// Capturing replies by reference works because the child uses its own copy of the memory and
	// exits inside startAnswering, before this call would return there.
	return startAnswering(clientFd, [&replies, next](std::string_view, std::string& out) mutable {
		out += replies[next];
		next = (next + 1) % replies.size();
	});
}

pid_t startRelay(const std::string& socketPath, int echoFd)
{
	int ready[2];
	if (pipe(ready) != 0)
		return -1;
	pid_t pid = forkChild();
	if (pid == 0) {
		close(ready[0]);
		int listenFd = listenUnix(socketPath);
		char ok = listenFd >= 0 ? 1 : 0;
		writeFull(ready[1], &ok, 1);
		close(ready[1]);
		if (!ok)
			_exit(1);
		Relay(listenFd, echoFd).run();
		_exit(0);
	}
	// With the parent's write end closed, a child that dies before reporting gives end of file
	// here instead of a read that waits forever.
	close(ready[1]);
	char ok = 0;
	bool listening = readFull(ready[0], &ok, 1) && ok;
	close(ready[0]);
	return listening ? pid : -1;
}

pid_t startLoadClient(int fd, const std::string& frame, int inFlight, int total, const LoadPipes& pipes)
{
	pid_t pid = forkChild();
	if (pid != 0)
		return pid;
	// The parent's ends: held here, the pipes would never close.
	close(pipes.go[1]);
	close(pipes.done[0]);
	close(pipes.leave[1]);
	char byte = 0;
	// Nothing is written to go; read returns 0 once the last write end is closed, which releases
	// all waiting clients together.
	while (read(pipes.go[0], &byte, 1) > 0) {
	}
	std::string burst;
	for (int i = 0; i < inFlight && i < total; i++)
		burst += frame;
	// With inFlight 4 and total 10, four requests go out first; three replies then bring three
	// more, making sent 7. Once sent is 10, the remaining replies are only counted.
	int sent = inFlight < total ? inFlight : total;
	int answered = 0;
	std::string buffer;
	bool ok = writeFull(fd, burst.data(), burst.size());
	while (ok && answered < total) {
		ok = readSome(fd, buffer);
		size_t replies = 0;
		buffer.erase(0, completeFrames(buffer, &replies));
		answered += int(replies);
		// One new request for every reply, until all are sent.
		burst.clear();
		for (size_t i = 0; i < replies && sent < total; i++, sent++)
			burst += frame;
		if (ok && !burst.empty())
			ok = writeFull(fd, burst.data(), burst.size());
	}
	// Written after a failure too, so a parent waiting for one byte per client is not left
	// hanging; the exit status tells success from failure.
	writeFull(pipes.done[1], &byte, 1);
	while (read(pipes.leave[0], &byte, 1) > 0) {
	}
	_exit(ok ? 0 : 1);
}

}  // namespace bench
