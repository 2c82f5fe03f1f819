// Small process-level helpers: error texts, whole-file writes, back traces,
// where to find a router file (honouring overrides), the lowest system package
// version this build accepts, and the SIGPIPE setting every program shares.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// "operation: <strerror text>", e.g. "open: No such file or directory".
// err may be an errno value or its negation (as syscall wrappers return);
// 0 gives "operation: Success".
std::string sysctlErrorStr(const std::string& operation, int err);

// Writes bytes to path (created with mode 0644 before the umask, or
// truncated). False on any failure; a failed write may leave a partial file
// (use writeFileAtomic from kitbag/files.h where that matters).
bool writeFile(const std::string& path, const std::string& bytes);

// The calling thread's stack, one frame per line, innermost first.
std::string backtraceString();

// The file to open for a router path: platformPath(path), unless preferOverride
// is set and the same router path exists below /flash/override, which then
// wins. A relative path is returned unchanged.
std::string findFile(const std::string& path, bool preferOverride = true);

// The lowest system package version accepted (major.minor.kind.number, one byte each).
uint32_t getMinTalVersion();

// Writes to a closed socket or pipe give EPIPE instead of killing the process.
void ignoreSigpipe();

}  // namespace zt
