// The two calls through which the file helpers (writeAll, the atomic writes,
// the backup archive) hand bytes to the disk. Tests replace them to make a
// write fail as a full disk or a failing device would; nothing else should.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zt {

struct FileCalls {
	ssize_t (*write)(int fd, const void* bytes, size_t count);
	int (*fsync)(int fd);
};

// The calls in force (the system's write and fsync unless a test replaced them).
FileCalls fileCalls();
// Puts calls in force and returns the ones they replace.
FileCalls replaceFileCalls(FileCalls calls);

}  // namespace zt
