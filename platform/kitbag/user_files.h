// The user-files area: the one directory where file names that users give
// (exports, imports, the data directory) may point. Resolves names; creates
// nothing.
#pragma once

#include <string>

namespace zt {

// The area's directory: "/flash/user" below the platform root.
std::string userFilesRoot();

// The path below userFilesRoot() of a user-given relative name, with "." and
// repeated slashes dropped ("a/./b//c" -> root + "/a/b/c"). "" (refused) for
// an empty name, an absolute one, a ".." component, a NUL byte, a name longer
// than PATH_MAX, a name that comes to nothing ("."), and a name whose longest
// existing part resolves, through symlinks, outside the area (or cannot be
// resolved at all, as with a dangling symlink). The check is made now: a
// symlink swapped in later is the caller's affair.
std::string lookupUserFile(const std::string& name);
// The same; a refused name's rule in refusal ("an absolute path is not
// taken: ...", "it leads outside the user-files area, or through a broken
// symbolic link").
std::string lookupUserFile(const std::string& name, std::string& refusal);

}  // namespace zt
