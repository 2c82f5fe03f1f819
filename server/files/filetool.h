// The data directory and file-tree helpers of the server: directory creation
// with parents, the write probe used before enabling, the data directory's
// layout, and deletion and copying of trees that never follow symbolic links.
#pragma once

#include <cstdint>
#include <string>

// Makes sure path and every directory above it exist as directories.
bool createDirectoryParents(const std::string& path);
// True when the directory exists or could be made and a file can be written in it.
bool probeDataDirectory(const std::string& path);
// Records dir as the registry's data directory (once per registry) and
// prepares its layout: "files/" and the "files/default" link.
void setDataDirectory(const std::string& dir);
// Removes a file, a link (the link itself) or a directory tree of any depth,
// each entry relative to its folder; true when nothing is left under path
// (else the log says what was left and why, and so does why when given).
bool deleteNode(const std::string& path, std::string* why = nullptr);
// Copies a directory tree: directories recursively, files one by one.
bool copyDirectory(const std::string& from, const std::string& to);

// The registry's data directory (ends with "/"); empty with no registry or
// before setDataDirectory.
std::string getDataDirectory();

// Makes name a symbolic link to target (whatever name was is deleted first);
// when the link cannot be made, logs why and puts a copy of target there
// instead. makeLink is symlink(2) unless a caller (a test) gives its own.
// True when the link or the whole copy was made.
using LinkMaker = int (*)(const char* target, const char* name);
bool linkOrCopy(const std::string& target, const std::string& name, LinkMaker makeLink = nullptr);

// --- path and status helpers (stat follows links, isSymlink does not) ---
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isSymlink(const std::string& path);
int64_t fileSize(const std::string& path);  // bytes; -1 when stat fails
// A descriptor open for reading on path when that is a regular file, not a
// link (zt::openPlainFile); -1 otherwise. Nothing else is opened: a link may
// lead out of the files area, a FIFO's open waits for a writer, a device's
// may act on the device.
int openRegularFile(const std::string& path);
// mkdir with mode 0777; true when made or already a directory.
bool makeDirectory(const std::string& path);
// The path up to and including its last "/", after dropping one trailing "/";
// empty for a path without "/": "a/b/" and "a/b" give "a/".
std::string parentDirectory(const std::string& path);
std::string withTrailingSlash(const std::string& path);

// Renames from to to (a file, a folder or a link, which is not followed),
// never replacing what is at to; 0, else the errno (EEXIST when to is there).
int renameWithoutReplacing(const std::string& from, const std::string& to);

// unlink when the path exists (true when it does not); a failure is logged.
bool deleteFile(const std::string& path);
// Empties a directory (entries that are links are unlinked, never followed)
// and removes it; true when it is gone.
bool deleteDirectory(const std::string& path);
// Deletes every entry of a directory, keeping the directory.
void clearDirectory(const std::string& path);
// Bytes below path: a file's size, a directory's entries summed recursively
// (links to directories are not descended; a link counts as what it names
// only when that is a file).
int64_t directorySize(const std::string& path);
// Bytes that the longest path below a folder adds to the folder's own path
// ("/a/b" adds 4); 0 for anything but a folder.
uint64_t longestPathBelow(const std::string& path);
// "" when a path of `bytes` fits in PATH_MAX, else why it does not: the files
// area is mirrored by path, so nothing may make a path there that long.
std::string pathLengthRefusal(uint64_t bytes);
