// The first frame of a connection, read under a small size limit. Until a
// peer has said who it is, the broker holds at most one small frame for it:
// a length prefix above the limit ends the connection before any of the
// frame is buffered. Exactly the bytes of that frame are taken from the
// socket, so whatever the peer sent after it waits there for the ordinary
// frame reader of a greeted connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace courierd {

class HelloReader {
public:
	enum class Status { Frame, NeedMore, TooLarge, Closed };
	explicit HelloReader(uint32_t maxFrame) : maxFrame_(maxFrame) {}

	// Reads from fd (non-blocking) what the frame still lacks; on Frame the
	// payload is set and the reader holds nothing any more.
	Status read(int fd, std::string& payload);
	size_t buffered() const { return buffer_.size(); }
	// Bytes of memory the reader keeps (a string's inner room counts as nothing).
	size_t heldBytes() const
	{
		return buffer_.capacity() > std::string().capacity() ? buffer_.capacity() : buffer_.size();
	}

private:
	size_t missing() const;  // bytes still to read of the prefix or the payload

	uint32_t maxFrame_;
	std::string buffer_;  // the length prefix, then as much of the payload as came
};

}  // namespace courierd
