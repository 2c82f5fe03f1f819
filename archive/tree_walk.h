// Walking a folder tree relative to the folders it holds open (openat,
// fstatat), as `rm -rf` does: no path handed to the kernel is longer than one
// name, so a tree of any depth the disk holds is walked, and a link put in
// place of a folder is never followed. Not a reader of files: the visitor
// opens what it needs relative to the folder it is given.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

// Folders held open at once below the top; a deeper walk closes the oldest
// and comes back to it through "..", checked to be the same folder.
constexpr size_t kWalkOpenFolders = 16;

// One entry met on a walk.
struct TreeEntry {
	int folderFd;             // the open folder that holds it
	const std::string& name;  // its name in that folder
	const std::string& path;  // its path below the walk's top, "a/b/c"
	const struct stat& st;    // its own stat (a link is not followed)
};

class TreeVisitor {
public:
	virtual ~TreeVisitor() = default;
	// Every entry, a folder before what it holds. False ends the walk.
	virtual bool visit(const TreeEntry& entry) = 0;
	// A folder once everything in it has been visited. False ends the walk.
	virtual bool leave(const TreeEntry& entry)
	{
		(void)entry;
		return true;
	}
	// A folder that could not be opened or read, or was replaced under the
	// walk: reason says why; what it holds is not visited, leave is not
	// called. False ends the walk.
	virtual bool cannotEnter(const TreeEntry& entry, const std::string& reason) = 0;
};

// Walks what is below the folder open at topFd (not that folder itself, and
// topFd stays open): every folder is entered; links and special files are
// visited as themselves. A folder's entry names are read whole before any is
// visited, so a visitor may remove them; an entry gone before its turn is
// passed over. False when the visitor ended the walk, or the way back up
// through ".." no longer led to the folder the walk came from (reason then
// says so).
bool walkTree(int topFd, TreeVisitor& visitor, std::string* reason = nullptr);

// Hands each entry below the folder at path to each (a folder that cannot be
// entered is passed over); false when path is no folder that can be opened.
bool forEachEntryBelow(const std::string& path, const std::function<void(const TreeEntry&)>& each);
