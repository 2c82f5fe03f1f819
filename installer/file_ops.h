// The small file-system steps of a commit: directory names, making the
// directories above a target, and the copy of a file that cannot be renamed
// across file systems, with its spinner. Paths are device paths.
#pragma once

#include <string>

namespace installer {

// The path without trailing "/" characters, then its directory part (as
// dirname does): "/a/b/" -> "/a", "a" -> ".", "/" -> "/".
std::string parentDir(const std::string& path);

// Creates the directory (mode 0777) and its missing parents; an existing
// directory is fine.
void makeDirs(const std::string& path);

// The first directory on the way to `path` that is a symbolic link, below
// the top directory ("/flash/lnkdir" for "/flash/lnkdir/evil"); "" when
// there is none. No package makes a directory link: a file written or
// removed through one would land wherever it points, outside the flash.
std::string linkOnTheWay(const std::string& path);

// Copies the regular file `source` over `target` (created or truncated with
// the source's permission bits; a symbolic link at `target` is never followed).
// With `showSpinner`, a rotating character on standard output while it copies.
// On failure errno tells why.
bool copyFile(const std::string& source, const std::string& target, bool showSpinner);

// Removes a directory's entries whose names do not begin with ".", then the
// directory itself (which stays when such entries remain).
void removeDirectory(const std::string& path);

}  // namespace installer
