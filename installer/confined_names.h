// The names a package brings with it that become paths on the device: its
// own name (its database directory) and the names of its file entries. A name
// that could leave the place it belongs in, or that the database's text files
// cannot hold, makes the package broken.
#pragma once

#include <string>
#include <string_view>

namespace installer {

// A package name from a header: not empty, not starting with ".", no "/", no
// control characters.
bool isSafePackageName(std::string_view name);

// A file entry's name (relative to the flash root; a leading "/" is allowed):
// not empty, no NUL, control characters or blanks, no "." or ".." component,
// at least one component.
bool isSafeEntryName(std::string_view name);

// Whether a path has a ".." component.
bool hasParentComponent(std::string_view path);

// The name with every control character shown as '?', for messages.
std::string printableName(std::string_view name);

}  // namespace installer
