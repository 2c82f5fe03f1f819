// The host's debug stream for servlets. A servlet writes to tdout only while
// both tdoutEnabled and tdoutSwitch are set, and holds DOUTMutex for each
// write, so that lines of concurrent requests do not mix; tdoutWrite does
// all of that.
#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

extern std::ostream& tdout;
extern std::atomic<bool> tdoutEnabled;  // the host's --debug
extern std::atomic<bool> tdoutSwitch;   // toggled at run time (SIGUSR1 in webhost)
extern std::mutex DOUTMutex;

// Writes text to tdout under the mutex when the stream is on.
void tdoutWrite(const std::string& text);
