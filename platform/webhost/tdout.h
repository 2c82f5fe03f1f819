// The host's debug channel for servlets. A servlet's lines go to the
// process's log sink at debug level, only while both tdoutEnabled and
// tdoutSwitch are set; the sink keeps lines of concurrent requests whole.
#pragma once

#include <atomic>
#include <string>

extern std::atomic<bool> tdoutEnabled;  // the host's --debug
extern std::atomic<bool> tdoutSwitch;   // toggled at run time (SIGUSR1 in webhost)

// Both switches on.
bool tdoutIsOn();

// Logs each line of text (a final line feed is optional) at debug level when
// the channel is on.
void tdoutWrite(const std::string& text);
