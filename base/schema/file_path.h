// The one rule for where a File may be: every path below the files folder
// that enters the store, whatever road it comes by (a client's rename, an
// import's row, a row loaded at start, a content written), passes it first.
#pragma once

#include <optional>
#include <string>

// Why name cannot be one entry of a folder: empty, "." or "..", holding "/"
// or a NUL byte; none when it can. Any other byte, "\" included, is an
// ordinary character of a name on this system.
std::optional<std::string> entryNameRefusal(const std::string& name);

// Why path, "/" between its parts, does not name something below the files
// folder: empty, absolute, or with an empty, "." or ".." part or a NUL byte;
// none when it does.
std::optional<std::string> filePathRefusal(const std::string& path);
