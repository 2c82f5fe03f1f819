// Keeps a program's log file bounded. Programs write their log to standard
// output, which whoever starts them points at a file; a flood of lines (a
// peer sending what gets logged) must not fill the device's storage. When
// the file passes its limit it becomes "<file>.1", replacing the one before,
// and the program goes on in a new, empty file of the same name, so a log
// never takes more than twice its limit. Output that is no regular file (a
// terminal, a pipe) is left alone.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zt {

constexpr uint64_t kDefaultLogFileBytes = 4 * 1024 * 1024;
constexpr uint64_t kMinLogFileBytes = 64 * 1024;

// WARDEX_LOG_MAX_BYTES from the environment when it is a number of at least
// kMinLogFileBytes (smaller ones are raised to it), else kDefaultLogFileBytes.
uint64_t logFileLimit();

// When stream writes to a regular file of limit bytes or more, rotates it as
// above; standard error follows when it wrote to the same file. True when
// the file was rotated. Call with the stream flushed.
bool rotateFullLogFile(std::FILE* stream, uint64_t limit);

}  // namespace zt
