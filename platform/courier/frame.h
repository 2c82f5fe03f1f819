// Framing of messages on a stream socket: a u32 little-endian length, then
// that many bytes of a flattened message. FrameSocket adds a non-blocking
// descriptor with an outgoing queue, so that sending never blocks; both the
// broker and the processes' bus client are built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace zt {

// Appends the frame of a message (length prefix and flattened bytes) to out.
void appendFrame(std::string& out, const message& m);
// The same, for a caller that has m.flatSize() already.
void appendFrame(std::string& out, const message& m, size_t flatSize);

constexpr size_t kFramePrefixBytes = 4;
// The payload length a frame's prefix announces; prefix holds kFramePrefixBytes.
uint32_t framePayloadLength(const char* prefix);

// Collects bytes as they arrive and cuts them into frame payloads.
class FrameReader {
public:
	enum class Status { Frame, NeedMore, TooLarge };
	explicit FrameReader(uint32_t maxFrame = BUS_MAX_FRAME) : maxFrame_(maxFrame) {}
	void append(const char* data, size_t n);
	// The next complete payload, or why there is none.
	Status next(std::string& payload);
	// The same, as a view into the reader's buffer: valid until the reader
	// is used again, and no copy is made.
	Status nextView(std::string_view& payload);
	// Lets go of the payloads handed out so far (their views end).
	void release();
	// The whole frame (length prefix included) of payload, the view nextView
	// just handed out, when it is a large frame held in a buffer of its own:
	// its memory moves to the caller, who may forward it without a copy (the
	// view stays valid as long as the string lives unchanged). Empty
	// otherwise; the caller then copies from the view.
	std::string takeFrame(std::string_view payload);
	size_t buffered() const { return inBuffer() + large_.size(); }
	// Bytes of memory the reader keeps, whether or not they hold data; of a
	// large frame's own buffer, the bytes come so far: its room beyond them
	// is reserved, not touched, so a frame half sent costs about what came.
	size_t heldBytes() const { return buffer_.capacity() + large_.size(); }

	// A frame of at least this many bytes is read into a buffer of its own,
	// sized for it once with room for kLargeFrameSlack more: it is never
	// copied as it grows, and may be handed on whole (takeFrame).
	static constexpr size_t kLargeFrameBytes = 256u << 10;
	static constexpr size_t kLargeFrameSlack = 4u << 10;

private:
	uint32_t maxFrame_;
	static constexpr size_t kKeptCapacity = 256u << 10;  // bytes an empty buffer may keep
	size_t inBuffer() const { return buffer_.size() - consumed_; }
	// Moves a large frame that has begun in buffer_ to large_.
	void startLargeFrame();
	// The end of the frame being read, counted from the buffer's start; 0
	// while its length prefix is not all here or announces too much.
	size_t frameEnd() const;

	// Not a string: its growth is chosen here (see append), so that a frame
	// half sent costs little more memory than its bytes.
	std::vector<char> buffer_;
	size_t consumed_ = 0;
	// The large frame being read, which comes before anything in buffer_;
	// largeOut_ once its payload was handed out.
	std::string large_;
	bool largeOut_ = false;
};

// A connected, non-blocking stream socket that carries frames.
class FrameSocket {
public:
	enum class ReadStatus { Ok, Closed, TooLarge };
	explicit FrameSocket(int fd, uint32_t maxFrame = BUS_MAX_FRAME);
	~FrameSocket();  // closes the descriptor
	FrameSocket(const FrameSocket&) = delete;
	FrameSocket& operator=(const FrameSocket&) = delete;

	int fd() const { return fd_; }

	// During readFrames' onFrame: the whole frame of payload when it may be
	// taken without a copy (see FrameReader::takeFrame), else empty.
	std::string takeFrame(std::string_view payload) { return reader_.takeFrame(payload); }

	// Reads what the socket holds now; complete payloads are appended to frames.
	ReadStatus readAvailable(std::deque<std::string>& frames);
	// The same, each payload handed to onFrame as a view valid during the call.
	// Stops once maxBytes came in (checked after each read): the caller may
	// want to look at what they did before it takes more.
	ReadStatus readFrames(const std::function<void(std::string_view payload)>& onFrame, size_t maxBytes = SIZE_MAX);

	// Queues a frame and writes as much as the socket takes now.
	// Returns false when the socket failed (the peer is gone).
	bool send(const message& m);
	bool sendFrame(std::string frame);  // an already framed message
	// Queues a frame without writing: frames queued together leave in few
	// writes at the next flush, in the order they were queued.
	void queueFrame(std::string frame);
	// Queues m's frame, flattened straight into the queue; flatSize is m.flatSize().
	void queueMessage(const message& m, size_t flatSize);
	// Queues the frame of a message already flattened.
	void queueFlat(std::string_view flat);
	// Writes queued bytes; false when the socket failed.
	bool flush();
	bool wantsWrite() const { return queuedBytes_ > 0; }
	uint64_t queuedBytes() const { return queuedBytes_; }
	size_t bufferedInput() const { return reader_.buffered(); }  // read, not yet a whole frame
	// Bytes of memory the socket keeps for its input and output, whether or
	// not they hold data (what the buffers take, not what they hold).
	uint64_t heldBytes() const
	{
		// An empty string's inner room is no memory of its own.
		return reader_.heldBytes() + outHeld_ + (spare_.capacity() > std::string().capacity() ? spare_.capacity() : 0);
	}

	// Small frames share a buffer, so that a burst of them costs few writes;
	// a frame that does not fit gets an entry of its own (no copy).
	static constexpr size_t kSharedBufferBytes = 64u << 10;

private:
	ReadStatus readInto(const std::function<void(std::string_view payload)>& onFrame, size_t maxBytes);
	// The buffer a frame of bytes goes to the end of (counted as queued).
	std::string& roomFor(size_t bytes);

	int fd_;
	FrameReader reader_;
	std::deque<std::string> out_;
	// A buffer already written out (of at most twice the shared size), kept
	// for the next burst, which then grows no buffer of its own.
	std::string spare_;
	size_t outOffset_ = 0;  // bytes of out_.front() already written
	uint64_t queuedBytes_ = 0;
	uint64_t outHeld_ = 0;  // capacity of the strings in out_
};

}  // namespace zt
