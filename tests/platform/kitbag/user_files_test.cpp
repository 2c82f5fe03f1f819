/*
 * Checks how a name typed by a user is turned into a path below the user-files area, and which
 * names are refused. Each test works in its own platform root, which the fixture makes and selects
 * through ZT_ROOT before any lookup. A lookup answers with the full path, or with an empty string
 * for a refusal, and the second form also gives the rule that was broken. The tests go from the
 * text of the name to symbolic links inside the area, and then to an area that is a link itself.
 */
#include "platform/kitbag/user_files.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Each test gets a platform root of its own; ZT_ROOT is put back afterwards.
class UserFilesTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Left without a value when the variable was unset, so TearDown() can tell unset from set
		// to an empty string.
		if (const char* old = std::getenv("ZT_ROOT"))
			oldRoot_ = old;
		fs::create_directories(TEST_TMP_DIR);
		std::string tmpl = std::string(TEST_TMP_DIR) + "/kitbag-user-XXXXXX";
		ASSERT_TRUE(mkdtemp(tmpl.data()));
		platform_ = tmpl;
		::setenv("ZT_ROOT", platform_.c_str(), 1);
		// Spelled out here rather than taken from userFilesRoot(), so that function can be tested
		// against it. The folder is not made yet, as some tests need it missing.
		root_ = platform_ + "/flash/user";
	}
	void TearDown() override
	{
		if (oldRoot_)
			::setenv("ZT_ROOT", oldRoot_->c_str(), 1);
		else
			::unsetenv("ZT_ROOT");
		// With an error code a failed cleanup is ignored instead of throwing out of TearDown().
		std::error_code ec;
		fs::remove_all(platform_, ec);
	}

	void makeRoot() { fs::create_directories(root_); }

	std::optional<std::string> oldRoot_;
	std::string platform_;  // the platform root
	std::string root_;      // the user-files area below it
};

struct Accepted {
	std::string name;
	std::string below;  // the expected path below the root
};
// Single dots, doubled slashes and a trailing slash fall away, so "a/./b" gives "/a/b". Dots
// inside a longer component are ordinary characters: "..hidden" and "c.." are good names.
const Accepted kAccepted[] = {
	{"wardex", "/wardex"},
	{"backups/x.tgz", "/backups/x.tgz"},
	{"a/./b", "/a/b"},
	{"a//b", "/a/b"},
	{"./x", "/x"},
	{"dir/", "/dir"},
	{"a/b/c/d.txt", "/a/b/c/d.txt"},
	{"...", "/..."},
	{"..hidden", "/..hidden"},
	{"a..b/c..", "/a..b/c.."},
	{"name with spaces", "/name with spaces"},
};

// Any ".." component is refused, even in "a/../b", which would stay inside the area. The s suffix
// keeps the bytes after a NUL, which a plain literal would lose on conversion.
const std::string kRefused[] = {
	"",
	"/etc/passwd",
	"//x",
	"/",
	"..",
	"../x",
	"a/../b",
	"a/..",
	"a/b/../../..",
	"./..",
	".",
	"./",
	".//.",
	"a\0b"s,
	"\0"s,
};

TEST_F(UserFilesTest, TheRootIsBelowThePlatformRoot) { EXPECT_EQ(userFilesRoot(), root_); }

TEST_F(UserFilesTest, AcceptsRelativeNamesWhenTheRootIsMissing)
{
	for (const Accepted& c : kAccepted) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(lookupUserFile(c.name), root_ + c.below);
	}
	EXPECT_FALSE(fs::exists(platform_ + "/flash"));  // looked up, nothing made
}

TEST_F(UserFilesTest, AcceptsRelativeNamesWhenTheRootExists)
{
	makeRoot();
	fs::create_directories(root_ + "/backups");
	// Now some names have existing parents and others do not: "a/b/c/d.txt" exists only as far as
	// "a/b".
	fs::create_directories(root_ + "/a/b");
	for (const Accepted& c : kAccepted) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(lookupUserFile(c.name), root_ + c.below);
	}
	EXPECT_FALSE(fs::exists(root_ + "/wardex"));
}

TEST_F(UserFilesTest, RefusesNamesThatLeaveTheRootByTheirText)
{
	// The missing root has to come first, because makeRoot() leaves the folder in place for the
	// rest of the test.
	for (bool rootExists : {false, true}) {
		if (rootExists)
			makeRoot();
		for (const std::string& name : kRefused) {
			SCOPED_TRACE(name + (rootExists ? " (root exists)" : " (no root)"));
			EXPECT_EQ(lookupUserFile(name), "");
		}
	}
}

TEST_F(UserFilesTest, RefusesSymlinksThatPointOutside)
{
	makeRoot();
	fs::create_directories(platform_ + "/outside");
	fs::create_symlink(platform_ + "/outside", root_ + "/out");
	// A relative target counts from the link's own folder: from flash/user, "../../outside" is the
	// outside folder in the platform root.
	fs::create_symlink("../../outside", root_ + "/relout");
	fs::create_symlink(platform_ + "/nowhere/file", root_ + "/dangling");
	// The link names itself, so following it never arrives anywhere.
	fs::create_symlink("loop", root_ + "/loop");
	fs::create_directories(root_ + "/deep/er");
	fs::create_symlink("/", root_ + "/deep/er/top");
	// A sibling whose name starts with the area's is still outside it.
	fs::create_directories(platform_ + "/flash/user.old");
	// Comparing bare text prefixes would accept this one, since ".../flash/user.old" begins with
	// ".../flash/user". The comparison has to stop at a whole component.
	fs::create_symlink("../user.old", root_ + "/sibling");

	// Several names go on past the link into parts that do not exist, as in "out/missing/deeper".
	// The link must be noticed although the full path cannot be resolved.
	const char* refused[] = {"out", "out/file", "out/missing/deeper", "relout/x", "dangling", "dangling/x", "loop",
		"loop/x", "deep/er/top", "deep/er/top/etc/passwd", "deep//er/./top", "sibling", "sibling/x"};
	for (const char* name : refused) {
		SCOPED_TRACE(name);
		EXPECT_EQ(lookupUserFile(name), "");
	}
	// A real folder stays usable for new files even though it also holds a link that leads out.
	EXPECT_EQ(lookupUserFile("deep/er/new"), root_ + "/deep/er/new");
}

// A refused name comes with the rule it broke, for the user who typed it.
TEST_F(UserFilesTest, ARefusalSaysTheRuleTheNameBroke)
{
	makeRoot();
	fs::create_directories(platform_ + "/outside");
	fs::create_symlink(platform_ + "/outside", root_ + "/out");
	const struct {
		std::string name;
		const char* rule;
	} cases[] = {
		{"", "no file name given"},
		{"/etc/passwd", "an absolute path is not taken: give a name below the user-files area"},
		{"a/../../x", "\"..\" is not taken: give a name below the user-files area"},
		{"./", "the name comes to no file"},
		{std::string("a\0b", 3), "the name holds a NUL byte"},
		{std::string(PATH_MAX + 1, 'a'), "the name is longer than a path may be"},
		{"out/file", "it leads outside the user-files area, or through a broken symbolic link"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name.substr(0, 20));
		std::string refusal;
		EXPECT_EQ(lookupUserFile(c.name, refusal), "");
		EXPECT_EQ(refusal, c.rule);
	}
	std::string refusal;
	// Nothing called "in" exists, and the name is still accepted: a missing file is no refusal.
	EXPECT_EQ(lookupUserFile("in/file", refusal), root_ + "/in/file");
	EXPECT_EQ(refusal, "") << "an accepted name has no refusal";
}

TEST_F(UserFilesTest, AcceptsSymlinksThatStayInside)
{
	makeRoot();
	fs::create_directories(root_ + "/real/sub");
	fs::create_symlink("real", root_ + "/alias");
	fs::create_symlink(root_ + "/real/sub", root_ + "/abs");
	fs::create_symlink("../flash/user/real", platform_ + "/flash/back");  // outside, but never named
	fs::create_symlink(".", root_ + "/self");

	const Accepted cases[] = {
		{"alias", "/alias"},
		{"alias/f", "/alias/f"},
		{"abs/f", "/abs/f"},
		{"self", "/self"},
		{"self/self/x", "/self/self/x"},
	};
	for (const Accepted& c : cases) {
		SCOPED_TRACE(c.name);
		// The path keeps the links as the user named them: "alias/f" gives root_ + "/alias/f", not
		// "/real/f".
		EXPECT_EQ(lookupUserFile(c.name), root_ + c.below);
	}
}

TEST_F(UserFilesTest, FollowsARootThatIsItselfASymlink)
{
	// A device may keep the area on another partition and link it in.
	fs::create_directories(platform_ + "/data/user");
	fs::create_directories(platform_ + "/flash");
	fs::create_symlink(platform_ + "/data/user", root_);
	fs::create_directories(platform_ + "/data/other");
	// Leads to data/other, beside the real area in data/user, so "inside" has to be judged from
	// where the root link ends.
	fs::create_symlink("../other", platform_ + "/data/user/sideways");

	// The answer still starts with the link's path, not with data/user.
	EXPECT_EQ(lookupUserFile("x"), root_ + "/x");
	EXPECT_EQ(lookupUserFile("sideways/x"), "");
}

TEST_F(UserFilesTest, RefusesADanglingRoot)
{
	fs::create_directories(platform_ + "/flash");
	fs::create_symlink(platform_ + "/gone", root_);
	// Unlike a root that is simply missing, under which names are accepted, a root link with no
	// target refuses even a plain name.
	EXPECT_EQ(lookupUserFile("x"), "");
}

}  // namespace
}  // namespace zt
