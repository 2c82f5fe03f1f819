// Removing a tree in slices, entry by entry relative to its folder.
#include "archive/tree_removal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/tree_walk.h"
#include "platform/courier/lstream.h"

namespace {

class Removal : public TreeVisitor {
public:
	Removal(const std::string& top, const std::function<void(uint64_t)>& step) : top_(top), step_(step) {}

	bool visit(const TreeEntry& entry) override
	{
		if (!S_ISDIR(entry.st.st_mode))
			removeAt(entry, 0);
		return true;
	}

	bool leave(const TreeEntry& entry) override
	{
		removeAt(entry, AT_REMOVEDIR);
		return true;
	}

	bool cannotEnter(const TreeEntry& entry, const std::string& reason) override
	{
		failed(entry.path, reason);
		return true;  // the rest still goes
	}

	// The top itself, once what it held is gone.
	void removeTop(int flags)
	{
		if (::unlinkat(AT_FDCWD, top_.c_str(), flags) != 0 && errno != ENOENT)
			failed("", std::strerror(errno));
		count();
	}

	void failed(const std::string& path, const std::string& reason)
	{
		if (failures_++ == 0)
			firstFailure_ = (path.empty() ? top_ : top_ + "/" + path) + ": " + reason;
	}

	// "" when everything went, else the line that says what did not.
	std::string outcome() const
	{
		if (failures_ == 0)
			return {};
		return "could not remove " + std::to_string(failures_) + " entr" + (failures_ == 1 ? "y" : "ies") + " of " +
			top_ + "; the first: " + firstFailure_;
	}

private:
	void removeAt(const TreeEntry& entry, int flags)
	{
		if (::unlinkat(entry.folderFd, entry.name.c_str(), flags) != 0 && errno != ENOENT)
			failed(entry.path, std::strerror(errno));
		count();
	}

	void count()
	{
		if (++removed_ % kRemovalSlice == 0 && step_)
			step_(removed_);
	}

	const std::string& top_;
	const std::function<void(uint64_t)>& step_;
	uint64_t removed_ = 0;
	uint64_t failures_ = 0;
	std::string firstFailure_;
};

}  // namespace

bool removeTreeInSlices(const std::string& path, const std::function<void(uint64_t removed)>& step, std::string* why)
{
	Removal removal(path, step);
	// A link or a file at path is removed as itself; only a folder is walked.
	int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd >= 0) {
		std::string reason;
		if (!walkTree(fd, removal, &reason))
			removal.failed("", reason);
		::close(fd);
		removal.removeTop(AT_REMOVEDIR);
	} else if (errno == ENOTDIR || errno == ELOOP) {
		removal.removeTop(0);
	} else if (errno != ENOENT) {
		removal.failed("", std::strerror(errno));
	}
	std::string outcome = removal.outcome();
	if (!outcome.empty())
		zt::logWarning({}, outcome);
	if (why)
		*why = outcome;
	return outcome.empty();
}
