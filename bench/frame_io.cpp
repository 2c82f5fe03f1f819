/*
 * Moves exact byte counts over stream sockets, where a single read or write may transfer less than
 * asked. readFrame() uses readFull() twice, for the prefix and then for the payload it announces,
 * while completeFrames() works on bytes already buffered.
 */
#include "bench/frame_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/courier/frame.h"

namespace bench {

bool readFull(int fd, char* p, size_t n)
{
	while (n) {
		ssize_t r = read(fd, p, n);
		if (r <= 0)
			return false;
		p += r;
		n -= size_t(r);
	}
	return true;
}

bool writeFull(int fd, const char* p, size_t n)
{
	while (n) {
		ssize_t w = write(fd, p, n);
		if (w <= 0)
			return false;
		p += w;
		n -= size_t(w);
	}
	return true;
}

bool readFrame(int fd, std::string& frame)
{
	frame.resize(zt::kFramePrefixBytes);
	if (!readFull(fd, frame.data(), zt::kFramePrefixBytes))
		return false;
	uint32_t n = zt::framePayloadLength(frame.data());
	frame.resize(zt::kFramePrefixBytes + n);
	return readFull(fd, frame.data() + zt::kFramePrefixBytes, n);
}

// With 4-byte prefixes and payloads of 5 and 10, a 20-byte buffer yields 9 and a count of 1, as
// the second frame would end at 23.
size_t completeFrames(const std::string& buffer, size_t* count)
{
	size_t at = 0;
	*count = 0;
	while (buffer.size() - at >= zt::kFramePrefixBytes) {
		size_t end = at + zt::kFramePrefixBytes + zt::framePayloadLength(buffer.data() + at);
		if (end > buffer.size())
			break;
		at = end;
		++*count;
	}
	return at;
}

int unixSocket(const std::string& path, sockaddr_un* address)
{
	*address = {};
	address->sun_family = AF_UNIX;
	// The zeroed struct and the one byte held back keep the path terminated.
	std::strncpy(address->sun_path, path.c_str(), sizeof address->sun_path - 1);
	return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int connectUnixSocket(const std::string& path)
{
	sockaddr_un address;
	int fd = unixSocket(path, &address);
	if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
		return fd;
	if (fd >= 0)
		close(fd);
	return -1;
}

}  // namespace bench
