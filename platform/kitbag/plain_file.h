// Opening a file at a path someone else may place: what is opened is what was
// checked. Not for files this program made itself in a folder of its own
// (files.h writes those).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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

// Opens `path` for writing as openPlainFile opens for reading: no link
// followed at the last part (a link placed there is refused, its target left
// alone), no wait on a FIFO, and a file already there emptied only once the
// descriptor shows a plain file. A missing file is made with `mode` (less the
// umask). Gives the descriptor (close-on-exec, blocking again) or -1 with `why`
// ("a symbolic link", "not a plain file", or strerror's text).
int createPlainFile(const std::string& path, std::string* why = nullptr, mode_t mode = 0644,
	int dirFd = -100 /* AT_FDCWD */);

// Makes `bytes` the whole content of the plain file at `path` (opened as
// createPlainFile does). False with `why` when it cannot.
bool writePlainFile(const std::string& path, const std::string& bytes, std::string* why = nullptr);

}  // namespace zt
