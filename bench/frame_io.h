// Blocking reads and writes of whole frames (a u32 little-endian length and
// its payload) on a stream socket, for the bare peers that stand beside the
// bus in the benchmarks: they move frames without parsing them.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <string>

namespace bench {

bool readFull(int fd, char* p, size_t n);
bool writeFull(int fd, const char* p, size_t n);
// Reads one frame, prefix included, into frame.
bool readFrame(int fd, std::string& frame);
// Cuts the complete frames (prefix included) off the front of buffer.
// Returns how many bytes they take; 0 while the first frame is incomplete.
size_t completeFrames(const std::string& buffer, size_t* count);
// A Unix stream socket and its address; -1 when no socket could be made.
int unixSocket(const std::string& path, sockaddr_un* address);
// Connects to a Unix socket; -1 on failure.
int connectUnixSocket(const std::string& path);

}  // namespace bench
