// Walking a tree by open folders, with a bounded number of them open.
#include "archive/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder on the way down from the top, with the names it held.
struct WalkLevel {
	int fd = -1;        // -1 while closed to bound the open folders
	struct stat st {};  // the folder's own, to know it again through ".."
	std::string name;   // in the folder above
	std::string path;   // below the top
	std::vector<std::string> names;
	size_t next = 0;  // index into names of the next entry to visit
};

bool sameFolder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The entry names of the open folder, "." and ".." left out; "" or the reason.
std::string readNames(int fd, std::vector<std::string>& names)
{
	// A descriptor of its own: the directory stream takes it and its offset.
	int own = ::openat(fd, ".", kFolderFlags);
	if (own < 0)
		return std::strerror(errno);
	DIR* dir = ::fdopendir(own);
	if (!dir) {
		std::string why = std::strerror(errno);
		::close(own);
		return why;
	}
	std::string why;
	for (;;) {
		errno = 0;
		const dirent* e = ::readdir(dir);
		if (!e) {
			if (errno != 0)
				why = std::strerror(errno);
			break;
		}
		if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
			names.emplace_back(e->d_name);
	}
	::closedir(dir);
	return why;
}

// Opens the folder `name` of the open folder fd as the level below; "" or the reason.
std::string enter(int fd, const std::string& name, const struct stat& seen, WalkLevel& level)
{
	level.fd = ::openat(fd, name.c_str(), kFolderFlags);
	if (level.fd < 0)
		return std::strerror(errno);
	std::string why;
	if (::fstat(level.fd, &level.st) != 0)
		why = std::strerror(errno);
	else if (!sameFolder(level.st, seen))
		why = "it was replaced while the tree was walked";
	else
		why = readNames(level.fd, level.names);
	if (!why.empty()) {
		::close(level.fd);
		level.fd = -1;
	}
	return why;
}

class Walk {
public:
	Walk(int topFd, TreeVisitor& visitor) : visitor_(visitor)
	{
		levels_.emplace_back();
		levels_[0].fd = topFd;
	}

	~Walk()
	{
		for (size_t i = 1; i < levels_.size(); ++i)
			if (levels_[i].fd >= 0)
				::close(levels_[i].fd);
	}

	bool run(std::string* reason)
	{
		WalkLevel& top = levels_[0];
		std::string why = ::fstat(top.fd, &top.st) == 0 ? readNames(top.fd, top.names) : std::strerror(errno);
		if (!why.empty()) {
			TreeEntry entry{top.fd, top.name, top.path, top.st};
			return visitor_.cannotEnter(entry, why);
		}
		while (levels_.size() > 1 || levels_[0].next < levels_[0].names.size()) {
			bool ok = levels_.back().next < levels_.back().names.size() ? step() : climb(reason);
			if (!ok)
				return false;
		}
		return true;
	}

private:
	// Visits the next entry of the deepest folder, entering it when it is one.
	bool step()
	{
		WalkLevel& at = levels_.back();
		std::string name = at.names[at.next++];
		std::string path = at.path.empty() ? name : at.path + "/" + name;
		struct stat st {};
		if (::fstatat(at.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			return true;  // gone since the names were read
		TreeEntry entry{at.fd, name, path, st};
		if (!visitor_.visit(entry))
			return false;
		if (!S_ISDIR(st.st_mode))
			return true;
		WalkLevel below;
		below.name = name;
		below.path = path;
		std::string why = enter(at.fd, name, st, below);
		if (!why.empty())
			return visitor_.cannotEnter(entry, why);
		levels_.push_back(std::move(below));
		// The top's descriptor is the caller's and stays open.
		if (levels_.size() > kWalkOpenFolders + 1) {
			WalkLevel& oldest = levels_[levels_.size() - 1 - kWalkOpenFolders];
			::close(oldest.fd);
			oldest.fd = -1;
		}
		return true;
	}

	// The deepest folder is done: back to the one above, which is told.
	bool climb(std::string* reason)
	{
		WalkLevel done = std::move(levels_.back());
		levels_.pop_back();
		WalkLevel& above = levels_.back();
		if (above.fd < 0) {
			above.fd = ::openat(done.fd, "..", kFolderFlags);
			struct stat st {};
			if (above.fd < 0 || ::fstat(above.fd, &st) != 0 || !sameFolder(st, above.st)) {
				::close(done.fd);
				if (reason)
					*reason = "the folder above " + done.path + " was moved while the tree was walked";
				return false;
			}
		}
		::close(done.fd);
		TreeEntry entry{above.fd, done.name, done.path, done.st};
		return visitor_.leave(entry);
	}

	TreeVisitor& visitor_;
	std::vector<WalkLevel> levels_;  // [0] is the top
};

// Every entry to a function, folders that cannot be entered passed over.
class EachEntry : public TreeVisitor {
public:
	explicit EachEntry(const std::function<void(const TreeEntry&)>& each) : each_(each) {}
	bool visit(const TreeEntry& entry) override
	{
		each_(entry);
		return true;
	}
	bool cannotEnter(const TreeEntry&, const std::string&) override { return true; }

private:
	const std::function<void(const TreeEntry&)>& each_;
};

}  // namespace

bool forEachEntryBelow(const std::string& path, const std::function<void(const TreeEntry&)>& each)
{
	int fd = ::open(path.c_str(), kFolderFlags);
	if (fd < 0)
		return false;
	EachEntry visitor(each);
	walkTree(fd, visitor);
	::close(fd);
	return true;
}

bool walkTree(int topFd, TreeVisitor& visitor, std::string* reason) { return Walk(topFd, visitor).run(reason); }
