/*
 * write() frames each message on the caller's thread and pushes it into one end of a stream socket
 * pair, while drain() empties the other end on its own thread. The atomic parsed_ is the count
 * both threads touch.
 */
#include "bench/drained_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include "bench/frame_io.h"
#include "platform/courier/frame.h"

namespace bench {

DrainedSocket::DrainedSocket()
{
	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
		out_ = fds[0];
		in_ = fds[1];
	}
	reader_ = std::thread([this] { drain(); });
}

DrainedSocket::~DrainedSocket()
{
	// Ending the stream lets read() return 0 after the remaining bytes, so drain() finishes and
	// join() returns.
	shutdown(out_, SHUT_WR);
	reader_.join();
	close(out_);
	close(in_);
}

void DrainedSocket::write(const zt::message& m)
{
	frame_.clear();
	zt::appendFrame(frame_, m);
	writeFull(out_, frame_.data(), frame_.size());
	messages_++;
	bytes_ += frame_.size();
}

void DrainedSocket::drain()
{
	zt::FrameReader frames;
	std::string payload;
	char chunk[64 * 1024];
	ssize_t n;
	while ((n = read(in_, chunk, sizeof chunk)) > 0) {
		frames.append(chunk, size_t(n));
		while (frames.next(payload) == zt::FrameReader::Status::Frame) {
			zt::message m;
			if (m.parse(payload) == zt::ParseError::None)
				parsed_++;
		}
	}
}

}  // namespace bench
