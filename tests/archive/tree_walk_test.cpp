// Walking and removing trees deeper than a path may be long: every entry met
// once, a bounded number of folders open, and a folder moved under the walk
// noticed rather than followed.
#include "archive/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/tree_removal.h"
#include "tests/support/test_root.h"

namespace {

// Descriptors this process has open.
size_t openDescriptors()
{
	size_t count = 0;
	if (DIR* dir = ::opendir("/proc/self/fd")) {
		while (::readdir(dir))
			count++;
		::closedir(dir);
	}
	return count;
}

// Below top: a chain of depth folders of 200-byte names (far past PATH_MAX
// at 40), each holding a file "f"; returns nothing, fails the test on error.
void makeDeepTree(const std::string& top, int depth)
{
	const std::string name(200, 'd');
	ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
	int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
	for (int i = 0; i < depth && fd >= 0; i++) {
		ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
		int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(file, 0);
		::close(file);
		int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		::close(fd);
		fd = below;
	}
	ASSERT_GE(fd, 0);
	::close(fd);
}

// Counts what it meets; runs `at` on the entry of the given depth.
class Counter : public TreeVisitor {
public:
	bool visit(const TreeEntry& entry) override
	{
		visited++;
		mostOpen = std::max(mostOpen, openDescriptors());
		size_t depth = std::count(entry.path.begin(), entry.path.end(), '/');
		longest = std::max(longest, entry.path.size());
		if (S_ISDIR(entry.st.st_mode) && depth == atDepth && at)
			at(entry);
		return true;
	}
	bool leave(const TreeEntry&) override
	{
		left++;
		return true;
	}
	bool cannotEnter(const TreeEntry&, const std::string& reason) override
	{
		refused.push_back(reason);
		return true;
	}

	size_t visited = 0, left = 0, mostOpen = 0, longest = 0;
	size_t atDepth = 0;
	std::function<void(const TreeEntry&)> at;
	std::vector<std::string> refused;
};

class TreeWalk : public testing::Test {
protected:
	wardex::test::TestRoot root_;
	const std::string top_ = root_.path() + "/top";
};

TEST_F(TreeWalk, ADeepTreeIsWalkedWholeWithFewFoldersOpen)
{
	constexpr int kDepth = 60;
	ASSERT_NO_FATAL_FAILURE(makeDeepTree(top_, kDepth));
	size_t before = openDescriptors();
	int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
	Counter counter;
	std::string reason;
	EXPECT_TRUE(walkTree(fd, counter, &reason)) << reason;
	::close(fd);
	EXPECT_EQ(counter.visited, 2u * kDepth) << "each folder and each file";
	EXPECT_EQ(counter.left, size_t(kDepth));
	EXPECT_GT(counter.longest, size_t(PATH_MAX));
	// The top, the folders kept open, and the one a listing reads from.
	EXPECT_LE(counter.mostOpen, before + 1 + kWalkOpenFolders + 1);
	EXPECT_EQ(openDescriptors(), before) << "nothing left open";
}

TEST_F(TreeWalk, AFolderMovedUnderTheWalkIsNotClimbedInto)
{
	ASSERT_NO_FATAL_FAILURE(makeDeepTree(top_, 40));
	ASSERT_EQ(::mkdir((root_.path() + "/elsewhere").c_str(), 0755), 0);
	int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
	Counter counter;
	// Deep below, the third folder from the top is moved out of the tree: the
	// way back up through ".." leads elsewhere.
	counter.atDepth = 30;
	counter.at = [&](const TreeEntry&) {
		std::string third = top_ + "/" + std::string(200, 'd') + "/" + std::string(200, 'd');
		ASSERT_EQ(::rename(third.c_str(), (root_.path() + "/elsewhere/moved").c_str()), 0);
	};
	std::string reason;
	EXPECT_FALSE(walkTree(fd, counter, &reason));
	::close(fd);
	EXPECT_NE(reason.find("was moved while the tree was walked"), std::string::npos) << reason;
}

TEST_F(TreeWalk, RemovalTakesATreeDeeperThanAPath)
{
	ASSERT_NO_FATAL_FAILURE(makeDeepTree(top_, 40));
	std::string why;
	EXPECT_TRUE(removeTreeInSlices(top_, {}, &why)) << why;
	EXPECT_EQ(why, "");
	EXPECT_NE(::access(top_.c_str(), F_OK), 0);
}

// A folder that will not let its entries go: said, with the reason. Root
// may write into any folder, so the removal runs in a child without the
// powers that pass over a folder's permissions.
TEST_F(TreeWalk, RemovalSaysWhatItCouldNotRemoveAndWhy)
{
	ASSERT_NO_FATAL_FAILURE(makeDeepTree(top_, 3));
	ASSERT_EQ(::chmod((top_ + "/" + std::string(200, 'd')).c_str(), 0555), 0);
	int out[2];
	ASSERT_EQ(::pipe(out), 0);
	pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		::close(out[0]);
		__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
		__user_cap_data_struct caps[2]{};
		if (::syscall(SYS_capget, &header, caps) != 0)
			::_exit(2);
		for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
			caps[0].effective &= ~(1u << cap);
		if (::syscall(SYS_capset, &header, caps) != 0)
			::_exit(2);
		std::string why;
		bool removed = removeTreeInSlices(top_, {}, &why);
		(void)!::write(out[1], why.data(), why.size());
		::_exit(removed ? 1 : 0);
	}
	::close(out[1]);
	std::string why;
	char buf[4096];
	for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
		why.append(buf, size_t(n));
	::close(out[0]);
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the removal said it removed everything; 2: no capabilities to drop";
	EXPECT_NE(why.find("could not remove "), std::string::npos) << why;
	EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
	::chmod((top_ + "/" + std::string(200, 'd')).c_str(), 0755);
}

}  // namespace
