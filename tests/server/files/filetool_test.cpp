// The file tool: directory creation with parents, the write probe, the data
// directory's layout, and tree deletion, copying and sizing that never reach
// through a symbolic link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "server/files/dir_reader.h"
#include "server/files/filetool.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a directory of its own and a capture of the log. Names are relative to that
// directory, and at() turns them into full paths.
class FileTool : public ::testing::Test {
public:  // the case tables build their layouts through these
	void write(const std::string& relative, const std::string& content = "x")
	{
		// Parents are made first, so one call can lay out a whole branch. The stream is a
		// temporary that closes at the end of its statement, so the content is on disk for the
		// next call.
		fs::create_directories(fs::path(at(relative)).parent_path());
		std::ofstream(at(relative)) << content;
	}
	void dir(const std::string& relative) { fs::create_directories(at(relative)); }
	// The target is stored as given and need not exist; callers pass at(...) for it to make it
	// absolute.
	void link(const std::string& target, const std::string& relative) { fs::create_symlink(target, at(relative)); }
	std::string at(const std::string& relative) const { return root.path() + "/" + relative; }
	bool present(const std::string& relative) const
	{
		// Looks at the entry itself and not through a link, so a dangling link still counts as
		// present.
		return fs::symlink_status(at(relative)).type() != fs::file_type::not_found;
	}

	wardex::test::TestRoot root;
	zt::LogCapture log;
};

TEST_F(FileTool, CreateDirectoryParentsMakesEveryLevel)
{
	struct Case {
		const char* path;  // below the root
		const char* made;  // what must then be a directory
	};
	// Trailing and doubled slashes add no level of their own.
	const Case cases[] = {
		{"a/b/c", "a/b/c"},
		{"d/e/", "d/e"},
		{"f//g///h", "f/g/h"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_TRUE(createDirectoryParents(at(c.path)));
		EXPECT_TRUE(fs::is_directory(at(c.made)));
	}
}

TEST_F(FileTool, CreateDirectoryParentsOnAnExistingDirectoryIsSilent)
{
	dir("exists/here");
	log.clear();
	EXPECT_TRUE(createDirectoryParents(at("exists/here")));
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileTool, CreateDirectoryParentsWalksRelativePaths)
{
	std::string previous = fs::current_path();
	ASSERT_EQ(::chdir(root.path().c_str()), 0);
	// The working directory belongs to the whole process. The result is kept and the old directory
	// restored before any check of it, so that a failure here can't move later tests.
	bool made = createDirectoryParents("rel/one/two");
	ASSERT_EQ(::chdir(previous.c_str()), 0);
	EXPECT_TRUE(made);
	EXPECT_TRUE(fs::is_directory(at("rel/one/two")));
}

TEST_F(FileTool, CreateDirectoryParentsGoesThroughALinkToADirectory)
{
	dir("real");
	link(at("real"), "alias");
	EXPECT_TRUE(createDirectoryParents(at("alias/inner")));
	EXPECT_TRUE(fs::is_directory(at("real/inner")));
}

TEST_F(FileTool, CreateDirectoryParentsStopsAtARegularFile)
{
	write("a/file");
	// The message names both the path asked for and the first part of it that is in the way.
	std::string path = at("a/file/c");
	EXPECT_FALSE(createDirectoryParents(path));
	EXPECT_TRUE(log.contains("filetool: createDirectoryParents(" + path + "): not a directory: " + at("a/file")));
}

TEST_F(FileTool, ProbeWritesAndRemovesItsTestFile)
{
	EXPECT_TRUE(probeDataDirectory(at("data/dir")));
	EXPECT_TRUE(fs::is_directory(at("data/dir")));
	EXPECT_FALSE(present("data/dir/.test"));
}

TEST_F(FileTool, ProbeRefusesWhatCannotHoldFiles)
{
	write("plain");
	EXPECT_FALSE(probeDataDirectory(at("plain")));
	EXPECT_FALSE(probeDataDirectory(at("plain/below")));
	// A refused user file name resolves to "": it must not become a probe of "/".
	EXPECT_FALSE(probeDataDirectory(""));
}

TEST(PathHelpers, ParentDirectoryAndTrailingSlash)
{
	struct Case {
		const char* path;
		const char* parent;
		const char* slashed;
	};
	// The parent keeps its slash, so a name can be appended to it, and a slash at the end of the
	// path doesn't count: "a/b/" gives "a/". An empty path turns into "/" in withTrailingSlash().
	const Case cases[] = {
		{"a/b", "a/", "a/b/"},
		{"a/b/", "a/", "a/b/"},
		{"/x", "/", "/x/"},
		{"name", "", "name/"},
		{"", "", "/"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(parentDirectory(c.path), c.parent);
		EXPECT_EQ(withTrailingSlash(c.path), c.slashed);
	}
}

TEST_F(FileTool, StatusHelpers)
{
	write("f", "12345");
	dir("d");
	link(at("d"), "l");
	EXPECT_TRUE(pathExists(at("f")));
	EXPECT_FALSE(pathExists(at("none")));
	// isDirectory() looks through the link and isSymlink() at the link itself, so both are true
	// for l.
	EXPECT_TRUE(isDirectory(at("l")));
	EXPECT_FALSE(isDirectory(at("f")));
	EXPECT_TRUE(isSymlink(at("l")));
	EXPECT_FALSE(isSymlink(at("d")));
	EXPECT_EQ(fileSize(at("f")), 5);
	EXPECT_EQ(fileSize(at("none")), -1);
	// An existing directory counts as made, but only the last level is created, and a file in its
	// place is a failure.
	EXPECT_TRUE(makeDirectory(at("d")));
	EXPECT_TRUE(makeDirectory(at("d/new")));
	EXPECT_FALSE(makeDirectory(at("missing/new")));
	EXPECT_FALSE(makeDirectory(at("f")));
}

// Every case deletes "victim"; whatever lies in "outside" must survive.
TEST_F(FileTool, DeleteNodeNeverFollowsLinks)
{
	// make lays out "victim" on the fixture it is handed. The cases share one root, so each starts
	// from the empty place the one before left.
	struct Case {
		const char* name;
		std::function<void(FileTool&)> make;
	};
	const std::vector<Case> cases = {
		{"missing", [](FileTool&) {}},
		{"file", [](FileTool& t) { t.write("victim"); }},
		{"empty directory", [](FileTool& t) { t.dir("victim"); }},
		{"tree",
			[](FileTool& t) {
				t.write("victim/a/b/c");
				t.write("victim/d");
			}},
		{"link to a directory", [](FileTool& t) { t.link(t.at("outside"), "victim"); }},
		{"link to a file", [](FileTool& t) { t.link(t.at("outside/keep"), "victim"); }},
		{"dangling link", [](FileTool& t) { t.link(t.at("nowhere"), "victim"); }},
		{"tree holding a link to a directory",
			[](FileTool& t) {
				t.write("victim/files/x");
				t.link(t.at("outside"), "victim/files/default");
			}},
		{"tree holding a link loop",
			[](FileTool& t) {
				t.dir("victim/sub");
				// A link back to the top: following it would come round to victim/sub again and
				// again.
				t.link(t.at("victim"), "victim/sub/up");
			}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Written before the layout, since links in it point here. If the file were gone or
		// emptied, content below would stay empty and differ from "kept".
		write("outside/keep", "kept");
		c.make(*this);
		log.clear();
		// A missing node is a success too and is logged like the others.
		EXPECT_TRUE(deleteNode(at("victim")));
		EXPECT_FALSE(present("victim"));
		EXPECT_TRUE(log.contains("filetool: deleteNode " + at("victim")));
		std::ifstream kept(at("outside/keep"));
		std::string content;
		kept >> content;
		EXPECT_EQ(content, "kept");
	}
}

TEST_F(FileTool, ClearDirectoryKeepsTheDirectory)
{
	write("d/a/b");
	write("d/c");
	link(at("d/a"), "d/l");
	clearDirectory(at("d"));
	EXPECT_TRUE(fs::is_directory(at("d")));
	EXPECT_TRUE(fs::is_empty(at("d")));
}

TEST_F(FileTool, RecursiveDirReaderListsADirectoryBeforeItsEntries)
{
	write("t/a/x");
	write("t/b");
	dir("elsewhere/y");
	link(at("elsewhere"), "t/l");
	DirReader reader(at("t"), true);
	std::vector<std::string> names;
	for (std::string n = reader.next(); !n.empty(); n = reader.next())
		names.push_back(n);
	// Compared as a set, because siblings come in whatever order the disk gives. "l" is listed but
	// "l/y" is not: the link isn't entered.
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a", "a/x", "b", "l"}));
	auto a = std::find(names.begin(), names.end(), "a");
	ASSERT_NE(a, names.end());
	// Guards the look at the next element. "a" has a single entry, so it must follow at once.
	ASSERT_NE(a + 1, names.end());
	EXPECT_EQ(*(a + 1), "a/x");

	DirReader flat(at("t"), false);
	std::set<std::string> level;
	for (std::string n = flat.next(); !n.empty(); n = flat.next())
		level.insert(n);
	EXPECT_EQ(level, (std::set<std::string>{"a", "b", "l"}));

	DirReader none(at("missing"), true);
	EXPECT_EQ(none.next(), "");
}

TEST_F(FileTool, CopyDirectoryCopiesTheTreeAndSkipsDirectoryLinks)
{
	write("src/a/b", "bee");
	write("src/c", "sea");
	link(at("src"), "src/a/loop");
	// False doesn't mean that nothing was copied: the rest of the tree is there, without the link.
	EXPECT_FALSE(copyDirectory(at("src"), at("dst")));  // the loop link is reported
	std::ifstream b(at("dst/a/b"));
	std::string content;
	b >> content;
	EXPECT_EQ(content, "bee");
	EXPECT_TRUE(fs::is_regular_file(at("dst/c")));
	EXPECT_FALSE(present("dst/a/loop"));

	write("single", "one");
	EXPECT_TRUE(copyDirectory(at("single"), at("single.copy")));
	EXPECT_TRUE(fs::is_regular_file(at("single.copy")));
	EXPECT_FALSE(copyDirectory(at("missing"), at("x")));
}

TEST_F(FileTool, DirectorySizeSumsFilesBelow)
{
	write("s/a", "12");
	write("s/d/b", "345");
	link(at("s"), "s/d/loop");
	// 2 + 3 bytes; the link back to s adds nothing.
	EXPECT_EQ(directorySize(at("s")), 5);
	EXPECT_EQ(directorySize(at("s/a")), 2);
	EXPECT_EQ(directorySize(at("missing")), -1);
}

// The data directory, set on a fresh registry in a platform root that holds
// the package's own files.
class DataDirectory : public FileTool {
protected:
	// The base class is built first, so write() can already be used here. packaged is the path
	// that files/default is expected to link to.
	DataDirectory()
	{
		write("pckg/wardex/files/router.svg", "<svg/>");
		packaged = root("/pckg/wardex/files");
	}
	Common common;
	std::string packaged;
};

TEST_F(DataDirectory, LayoutIsMadeUnderANameWithoutTrailingSlash)
{
	write("data/.type", "stale");
	setDataDirectory(at("data"));
	EXPECT_EQ(common.dataDirectory, at("data/"));
	EXPECT_EQ(getDataDirectory(), at("data/"));
	EXPECT_TRUE(fs::is_directory(at("data/files")));
	EXPECT_TRUE(fs::is_symlink(at("data/files/default")));
	EXPECT_EQ(fs::read_symlink(at("data/files/default")).string(), packaged);
	EXPECT_FALSE(present("data/.type"));
	EXPECT_EQ(common.filesFolder().path(), at("data/files/"));
	EXPECT_TRUE(log.contains("data directory: " + at("data/")));
}

TEST_F(DataDirectory, DefaultIsReplacedAtEveryStart)
{
	write("data/files/default/stale.png");  // a copy left by an earlier start
	write("data/files/mine.txt", "user");
	setDataDirectory(at("data/"));
	EXPECT_EQ(common.dataDirectory, at("data/"));
	EXPECT_TRUE(fs::is_symlink(at("data/files/default")));
	EXPECT_TRUE(present("data/files/mine.txt"));
	// present() leaves only the last name unfollowed, so router.svg is reached through the new
	// link.
	EXPECT_TRUE(present("data/files/default/router.svg"));
}

TEST_F(DataDirectory, DeletingTheDataDirectoryLeavesThePackageFiles)
{
	setDataDirectory(at("data"));
	EXPECT_TRUE(deleteNode(at("data")));
	EXPECT_FALSE(present("data"));
	EXPECT_TRUE(fs::is_regular_file(packaged + "/router.svg"));
}

TEST_F(DataDirectory, SettingItTwiceOrEmptyStopsTheProgram)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The check's line is printed on standard output.
	EXPECT_DEATH(
		{
			dup2(2, 1);
			setDataDirectory("");
		},
		"ASSERT !dir.empty\\(\\) failed");
	// The first check died in a child process, so here the directory is still unset. Setting it
	// makes the next call the second one, which the child then dies on.
	setDataDirectory(at("data"));
	EXPECT_DEATH(
		{
			dup2(2, 1);
			setDataDirectory(at("other"));
		},
		"ASSERT common->dataDirectory.empty\\(\\) failed");
}

// Behaves like symlink() on a file system that refuses links: -1 with the reason in errno, which
// linkOrCopy() must put into the log.
int refuseLink(const char*, const char*)
{
	errno = EPERM;
	return -1;
}

TEST_F(DataDirectory, ALinkThatCannotBeMadeBecomesACopy)
{
	write("packaged/sub/icon.png", "png");
	write("packaged/top.svg", "svg");
	// A leftover at the destination has to go, or the copy would mix old files with the package's.
	write("files/default/stale");
	EXPECT_TRUE(linkOrCopy(at("packaged"), at("files/default"), refuseLink));
	EXPECT_TRUE(log.contains("setDataDirectory: symlink: " + std::string(strerror(EPERM))));
	EXPECT_FALSE(fs::is_symlink(at("files/default")));
	EXPECT_TRUE(fs::is_regular_file(at("files/default/sub/icon.png")));
	EXPECT_TRUE(fs::is_regular_file(at("files/default/top.svg")));
	EXPECT_FALSE(present("files/default/stale"));
}

}  // namespace
