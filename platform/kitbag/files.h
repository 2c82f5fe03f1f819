// File helpers that never leave a half-written file under its final name:
// content goes to a temporary file beside the target and is renamed into place.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include <string>

namespace zt {

// Copies the regular file `from` to `to`, keeping the source's permission
// bits. An existing `to` is replaced as a whole (a symlink at `to` is replaced,
// not followed). False on any error, and then `to` is as it was.
bool copyFile(const std::string& from, const std::string& to);

// Replaces `path` with `bytes`: temporary file in the same directory, write,
// fsync, rename, fsync of the directory. The file gets exactly `mode` (the
// umask does not apply). False on any failure, with no temporary file left;
// a failed directory fsync also gives false, though the new content is then
// already in place.
bool writeFileAtomic(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// Writes all count bytes to fd, again after an interrupted or short write;
// false on any other failure (errno tells which).
bool writeAll(int fd, const char* bytes, size_t count);
// fsync of fd; false on failure (errno tells which).
bool syncFile(int fd);

}  // namespace zt
