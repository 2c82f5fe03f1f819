/*
 * Takes in a connection's first frame in stages: the missing prefix bytes, then exactly the
 * payload length they announce. What has arrived stays in buffer_, so a later read continues where
 * NeedMore left off.
 */
#include "platform/courierd/hello_reader.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/courier/frame.h"

namespace courierd {

namespace {

constexpr size_t kPrefix = zt::kFramePrefixBytes;

uint32_t lengthOf(const std::string& buffer) { return zt::framePayloadLength(buffer.data()); }

}  // namespace

size_t HelloReader::missing() const
{
	if (buffer_.size() < kPrefix)
		return kPrefix - buffer_.size();
	return kPrefix + lengthOf(buffer_) - buffer_.size();
}

HelloReader::Status HelloReader::read(int fd, std::string& payload)
{
	for (;;) {
		if (buffer_.size() >= kPrefix && lengthOf(buffer_) > maxFrame_)
			return Status::TooLarge;
		size_t want = missing();
		if (want == 0) {
			payload.assign(buffer_, kPrefix);
			std::string().swap(buffer_);
			return Status::Frame;
		}
		size_t have = buffer_.size();
		buffer_.resize(have + want);
		ssize_t n = ::recv(fd, buffer_.data() + have, want, MSG_DONTWAIT);
		// Cuts off the room recv did not fill, as missing() counts buffer_.size() as bytes
		// received. An n of -1 restores the old size.
		buffer_.resize(have + (n > 0 ? size_t(n) : 0));
		if (n > 0)
			continue;
		if (n == 0)
			return Status::Closed;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return Status::NeedMore;
		return Status::Closed;
	}
}

}  // namespace courierd
