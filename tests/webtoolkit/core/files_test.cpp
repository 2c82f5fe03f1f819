// Whole-file reads, removal and directory listing on a folder of the test's own.
#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "webtoolkit/core/files.h"

namespace ovk {
namespace {

using wardex::test::TestRoot;

TEST(FilesTest, ReadAndDelete)
{
	TestRoot root;
	// The length is given because the text contains a zero byte: 3 + 1 + 3 makes 7. A read that
	// stopped at the zero would return only the first word.
	ASSERT_TRUE(root.writeFile("/a.txt", std::string("one\0two", 7)));
	std::string text = "kept";
	EXPECT_FALSE(getFileContents(root("/missing"), text));
	// A failed read leaves the caller's text as it was.
	EXPECT_EQ(text, "kept");
	EXPECT_TRUE(getFileContents(root("/a.txt"), text));
	EXPECT_EQ(text, std::string("one\0two", 7));
	EXPECT_FALSE(deleteFile(root("/a.txt")));
	EXPECT_TRUE(deleteFile(root("/a.txt"))) << "true means the removal failed";
}

TEST(FilesTest, ListingMatchesNamesAndEntersFoldersWhenRecursive)
{
	TestRoot root;
	// Names beginning with a dot are left out, and folders with such names are not entered even in
	// a recursive listing.
	for (const char* path : {"/d/x.css", "/d/y.js", "/d/.hidden.css", "/d/sub/z.css", "/d/.dot/w.css"})
		ASSERT_TRUE(root.writeFile(path, "x"));
	std::vector<std::string> flat, deep;
	getDirList(root("/d/"), "\\.css$", flat, false);
	getDirList(root("/d/"), "\\.css$", deep, true);
	EXPECT_EQ(flat, std::vector<std::string>({"x.css"}));
	// Names found in subfolders carry their path relative to the listed folder.
	EXPECT_EQ(deep, std::vector<std::string>({"sub/z.css", "x.css"}));
	std::vector<std::string> none;
	// A missing folder gives an empty list.
	getDirList(root("/nowhere/"), ".*", none, true);
	EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace ovk
