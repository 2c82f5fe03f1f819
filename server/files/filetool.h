// The data directory and file-tree helpers of the server: directory creation
// with parents, the write probe used before enabling, the data directory's
// layout, and deletion and copying of trees that never follow symbolic links.
#pragma once

#include <string>

// Makes sure path and every directory above it exist as directories.
bool createDirectoryParents(const std::string& path);
// True when the directory exists or could be made and a file can be written in it.
bool probeDataDirectory(const std::string& path);
// Records dir as the registry's data directory (once per registry) and
// prepares its layout: "files/" and the "files/default" link.
void setDataDirectory(const std::string& dir);
// Removes a file, a link (the link itself) or a directory tree; true when
// nothing is left under path.
bool deleteNode(const std::string& path);
// Copies a directory tree: directories recursively, files one by one.
bool copyDirectory(const std::string& from, const std::string& to);
