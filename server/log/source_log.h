// Log lines of the server's parts with no topic, led by the name of the part
// that writes them where the part's lines always carried one.
#pragma once

#include <string>

#include "platform/courier/lstream.h"

inline void sayPlain(zt::LogLevel level, const std::string& text) { zt::logLine(level, {}, text); }
inline void sayServer(zt::LogLevel level, const std::string& text) { zt::logLine(level, {}, "Server: " + text); }
inline void sayApp(zt::LogLevel level, const std::string& text) { zt::logLine(level, {}, "App: " + text); }
