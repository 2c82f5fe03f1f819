// The platform root: every fixed absolute path of the router ("/zenta/store/...",
// "/ram/...", "/run/courier.sock", ...) is looked up below the directory named
// by ZT_ROOT (unset or empty: "/"), so that a test or `make run` can keep a
// whole device's files in a folder of its own.
#pragma once

#include <string>

namespace zt {

// The root directory, without a trailing slash ("" for "/").
std::string platformRoot();
// The path of a router path below the root: "/ram/x" -> "$ZT_ROOT/ram/x".
// A relative path is returned unchanged.
std::string platformPath(const std::string& routerPath);
// The broker's socket.
std::string busSocketPath();
// The folder of the suite's logs ("$ZT_ROOT/log", where `make run` and the
// tests keep each program's output); files meant to be read beside the logs
// go there too.
std::string logDirectory();

}  // namespace zt
