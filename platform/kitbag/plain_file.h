// Opening a file at a path someone else may place: what is opened is what was
// checked. Not for files this program made itself (files.h writes those).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace zt {

// Opens `path` for reading without following a link at its last part and
// without waiting on a FIFO or a device, then checks the descriptor itself:
// a regular file, else refused. `dirFd` (AT_FDCWD by default) is the folder a
// relative `path` is taken from. Gives the descriptor (close-on-exec, blocking
// again) or -1 with `why` telling the reason ("a symbolic link", "not a plain
// file", or strerror's text). `st`, when given, receives the open file's stat.
int openPlainFile(const std::string& path, std::string* why = nullptr, struct stat* st = nullptr,
	int dirFd = -100 /* AT_FDCWD */);

// Reads the whole plain file at `path` (opened as openPlainFile does) into
// `bytes`, refusing one larger than `maxBytes` without reading past the bound.
// False with `why` ("larger than N bytes", or the open's reason); `bytes` is
// then empty.
bool readPlainFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string* why = nullptr);

}  // namespace zt
