#include "platform/courier/frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/courier/flat_writer.h"

namespace zt {

uint32_t framePayloadLength(const char* prefix)
{
	const auto* u = reinterpret_cast<const unsigned char*>(prefix);
	return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

void appendFrame(std::string& out, const message& m) { appendFrame(out, m, m.flatSize()); }

void appendFrame(std::string& out, const message& m, size_t flatSize)
{
	out.reserve(out.size() + 4 + flatSize);
	appendU32(out, static_cast<uint32_t>(flatSize));
	m.flattenTo(out, flatSize);
}

void FrameReader::append(const char* data, size_t n)
{
	release();
	if (!large_.empty()) {
		// The large frame being read takes what is its own; what follows it
		// goes to the buffer.
		size_t end = kFramePrefixBytes + size_t(framePayloadLength(large_.data()));
		size_t take = std::min(n, end - large_.size());
		large_.append(data, take);
		data += take;
		n -= take;
		if (n == 0)
			return;
	}
	size_t needed = buffer_.size() + n;
	if (needed > buffer_.capacity()) {
		// Doubling, but never past the end of the frame being read: a large
		// frame takes what it needs, and one half sent no more than twice
		// what came of it.
		size_t grown = std::max(needed, 2 * buffer_.capacity());
		size_t end = frameEnd();
		if (end >= needed)
			grown = std::min(grown, end);
		buffer_.reserve(grown);
	}
	buffer_.insert(buffer_.end(), data, data + n);
}

size_t FrameReader::frameEnd() const
{
	if (inBuffer() < kFramePrefixBytes)
		return 0;
	uint32_t len = framePayloadLength(buffer_.data() + consumed_);
	return len > maxFrame_ ? 0 : consumed_ + kFramePrefixBytes + size_t(len);
}

void FrameReader::startLargeFrame()
{
	size_t frame = kFramePrefixBytes + size_t(framePayloadLength(buffer_.data() + consumed_));
	// Reserved on an empty string: exactly this room, touched only as the
	// bytes arrive.
	large_.reserve(frame + kLargeFrameSlack);
	large_.assign(buffer_.data() + consumed_, inBuffer());
	// Shrinking keeps the room in place: the views handed out before stay valid.
	buffer_.resize(consumed_);
}

std::string FrameReader::takeFrame(std::string_view payload)
{
	if (!largeOut_ || payload.data() != large_.data() + kFramePrefixBytes)
		return {};
	std::string frame = std::move(large_);
	large_ = std::string();
	largeOut_ = false;
	return frame;
}

FrameReader::Status FrameReader::next(std::string& payload)
{
	std::string_view view;
	Status status = nextView(view);
	if (status == Status::Frame) {
		payload.assign(view);
		release();
	}
	return status;
}

FrameReader::Status FrameReader::nextView(std::string_view& payload)
{
	release();
	if (!large_.empty()) {
		if (large_.size() < kFramePrefixBytes + size_t(framePayloadLength(large_.data())))
			return Status::NeedMore;
		payload = std::string_view(large_).substr(kFramePrefixBytes);
		largeOut_ = true;
		return Status::Frame;
	}
	if (inBuffer() < 4)
		return Status::NeedMore;
	uint32_t len = framePayloadLength(buffer_.data() + consumed_);
	if (len > maxFrame_)
		return Status::TooLarge;
	if (inBuffer() < 4 + size_t(len)) {
		if (4 + size_t(len) >= kLargeFrameBytes)
			startLargeFrame();
		return Status::NeedMore;
	}
	payload = std::string_view(buffer_.data() + consumed_ + 4, len);
	consumed_ += 4 + size_t(len);
	return Status::Frame;
}

void FrameReader::release()
{
	if (largeOut_) {
		large_ = std::string();
		largeOut_ = false;
	}
	// While a large frame is read into its own buffer, an empty buffer
	// keeps no room beside it.
	const bool reading = !large_.empty();
	if (consumed_ == 0) {
		if (reading && buffer_.empty() && buffer_.capacity() > 0)
			buffer_.shrink_to_fit();
		return;
	}
	// Compact once the consumed head dominates, so the buffer does not grow
	// without bound on a busy connection.
	if (consumed_ == buffer_.size()) {
		buffer_.clear();
		consumed_ = 0;
		// One large frame must not pin its size for the connection's life:
		// idle connections would hold the memory of their largest frame.
		if (buffer_.capacity() > kKeptCapacity || reading)
			buffer_.shrink_to_fit();
	} else if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
		buffer_.erase(buffer_.begin(), buffer_.begin() + long(consumed_));
		consumed_ = 0;
	}
}

FrameSocket::FrameSocket(int fd, uint32_t maxFrame) : fd_(fd), reader_(maxFrame) {}

FrameSocket::~FrameSocket()
{
	if (fd_ >= 0)
		::close(fd_);
}

FrameSocket::ReadStatus FrameSocket::readAvailable(std::deque<std::string>& frames)
{
	return readFrames([&frames](std::string_view payload) { frames.emplace_back(payload); });
}

FrameSocket::ReadStatus FrameSocket::readFrames(const std::function<void(std::string_view payload)>& onFrame,
	size_t maxBytes)
{
	ReadStatus status = readInto(onFrame, maxBytes);
	// The views are done with: a large frame's memory goes now, not at the next read.
	reader_.release();
	return status;
}

FrameSocket::ReadStatus FrameSocket::readInto(const std::function<void(std::string_view payload)>& onFrame,
	size_t maxBytes)
{
	char buf[65536];
	size_t taken = 0;
	for (;;) {
		ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
		if (n > 0) {
			reader_.append(buf, size_t(n));
			std::string_view payload;
			FrameReader::Status st;
			while ((st = reader_.nextView(payload)) == FrameReader::Status::Frame)
				onFrame(payload);
			if (st == FrameReader::Status::TooLarge)
				return ReadStatus::TooLarge;
			taken += size_t(n);
			if (size_t(n) < sizeof buf || taken >= maxBytes)
				return ReadStatus::Ok;
			continue;
		}
		if (n == 0)
			return ReadStatus::Closed;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return ReadStatus::Ok;
		return ReadStatus::Closed;
	}
}

bool FrameSocket::send(const message& m)
{
	queueMessage(m, m.flatSize());
	return flush();
}

bool FrameSocket::sendFrame(std::string frame)
{
	queueFrame(std::move(frame));
	return flush();
}

void FrameSocket::queueFrame(std::string frame)
{
	if (frame.empty())
		return;
	queuedBytes_ += frame.size();
	if (!out_.empty() && out_.back().size() + frame.size() <= kSharedBufferBytes) {
		size_t before = out_.back().capacity();
		out_.back().append(frame);
		outHeld_ += out_.back().capacity() - before;
	} else {
		outHeld_ += frame.capacity();
		out_.push_back(std::move(frame));
	}
}

std::string& FrameSocket::roomFor(size_t bytes)
{
	queuedBytes_ += bytes;
	if (out_.empty() || out_.back().size() + bytes > kSharedBufferBytes) {
		out_.push_back(std::move(spare_));
		spare_ = std::string();
		out_.back().clear();
		outHeld_ += out_.back().capacity();
	}
	return out_.back();
}

void FrameSocket::queueMessage(const message& m, size_t flatSize)
{
	std::string& out = roomFor(kFramePrefixBytes + flatSize);
	size_t before = out.capacity();
	appendFrame(out, m, flatSize);
	outHeld_ += out.capacity() - before;
}

void FrameSocket::queueFlat(std::string_view flat)
{
	std::string& out = roomFor(kFramePrefixBytes + flat.size());
	size_t before = out.capacity();
	out.reserve(out.size() + kFramePrefixBytes + flat.size());
	appendU32(out, static_cast<uint32_t>(flat.size()));
	out.append(flat);
	outHeld_ += out.capacity() - before;
}

bool FrameSocket::flush()
{
	constexpr size_t kMaxPieces = 64;
	while (!out_.empty()) {
		iovec pieces[kMaxPieces];
		size_t count = 0;
		for (auto it = out_.begin(); it != out_.end() && count < kMaxPieces; ++it, ++count) {
			size_t skip = count == 0 ? outOffset_ : 0;
			pieces[count].iov_base = const_cast<char*>(it->data()) + skip;
			pieces[count].iov_len = it->size() - skip;
		}
		msghdr header{};
		header.msg_iov = pieces;
		header.msg_iovlen = count;
		ssize_t n = ::sendmsg(fd_, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return true;
			return false;
		}
		queuedBytes_ -= uint64_t(n);
		size_t written = size_t(n);
		while (!out_.empty()) {
			size_t left = out_.front().size() - outOffset_;
			if (written < left) {
				outOffset_ += written;
				break;
			}
			written -= left;
			outHeld_ -= out_.front().capacity();
			if (out_.front().capacity() <= 2 * kSharedBufferBytes && out_.front().capacity() > spare_.capacity())
				spare_ = std::move(out_.front());
			out_.pop_front();
			outOffset_ = 0;
		}
	}
	return true;
}

}  // namespace zt
