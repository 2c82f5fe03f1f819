// The file store's content writer behind "File" data: where it writes, and
// every way a name could lead it out of the files folder, which it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/file_content.h"
#include "base/schema/registration.h"
#include "platform/courier/lstream.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return std::nullopt;
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// A data directory with its files folder, the "default" link to packaged
// files, and two links a user could have had planted: a folder link and a
// file link, both pointing out of the files folder.
class FileContent : public ::testing::Test {
protected:
	FileContent()
	{
		registerRootTypes(reg);
		registerFile(reg, folder);
		files = root.path() + "/data/files";
		fs::create_directories(files);
		fs::create_directories(root.path() + "/packaged");
		std::ofstream(root.path() + "/packaged/readme.txt") << "packaged";
		fs::create_directory_symlink(root.path() + "/packaged", files + "/default");
		fs::create_directories(root.path() + "/outside");
		fs::create_directory_symlink(root.path() + "/outside", files + "/out");
		std::ofstream(root.path() + "/target.txt") << "original";
		fs::create_symlink(root.path() + "/target.txt", files + "/link.txt");
		folder.set(files);
	}

	// Every entry below the test root and the content of each regular file,
	// links not followed.
	std::map<std::string, std::string> tree() const
	{
		std::map<std::string, std::string> entries;
		for (const auto& e : fs::recursive_directory_iterator(root.path())) {
			std::string path = e.path().string();
			entries[path] = e.is_symlink() ? "link" : e.is_directory() ? "dir" : *readFile(path);
		}
		return entries;
	}

	static File file(const std::string& fullName, const std::string& name, uint32_t type = 0)
	{
		File f;
		f.fullName = fullName;
		f.name = name;
		f.type = type;
		return f;
	}

	wardex::test::TestRoot root;
	FilesFolder folder;  // outlives the registry whose convertor holds it
	ObjectBase reg;
	std::string files;
};

TEST_F(FileContent, WritesBelowTheFilesFolder)
{
	struct WriteCase {
		const char* fullName;
		const char* name;
		const char* written;  // below the files folder
	};
	const WriteCase cases[] = {
		{"a.txt", "ignored.txt", "a.txt"},
		{"", "n.txt", "n.txt"},                // no full name: the name
		{"dir\\b.txt", "b.txt", "dir/b.txt"},  // back-slashes are folder separators; one missing folder is made
		{"a\\b.txt", "a\\b.txt", "a\\b.txt"},  // but in the File's own name an ordinary character
		{"dir\\a\\b.txt", "a\\b.txt", "dir/a\\b.txt"},
		{"./c.txt", "c.txt", "c.txt"},
		{"sub//d.txt", "d.txt", "sub/d.txt"},
		{"defaults/e.txt", "e.txt", "defaults/e.txt"},  // only "default" itself is the packaged folder
		{"out.txt", "out.txt", "out.txt"},
	};
	for (const WriteCase& c : cases) {
		SCOPED_TRACE(c.fullName);
		zt::LogCapture log;
		EXPECT_TRUE(storeFileContent(folder, file(c.fullName, c.name), std::string("content of ") + c.written));
		EXPECT_EQ(readFile(files + "/" + c.written), std::string("content of ") + c.written);
		EXPECT_TRUE(log.lines().empty());
	}
}

TEST_F(FileContent, ReplacesTheWholeContent)
{
	File f = file("r.txt", "r.txt");
	ASSERT_TRUE(storeFileContent(folder, f, "a rather long first content"));
	ASSERT_TRUE(storeFileContent(folder, f, std::string("short\0bin", 9)));
	EXPECT_EQ(readFile(files + "/r.txt"), std::string("short\0bin", 9));
	ASSERT_TRUE(storeFileContent(folder, f, ""));
	EXPECT_EQ(readFile(files + "/r.txt"), "");
}

TEST_F(FileContent, MakesTheFolderOfADirectory)
{
	EXPECT_TRUE(storeFileContent(folder, file("newdir", "newdir", File::kDirectory), "ignored"));
	EXPECT_TRUE(fs::is_directory(files + "/newdir"));
	// Again: the folder is there, nothing else happens.
	EXPECT_TRUE(storeFileContent(folder, file("newdir", "newdir", File::kDirectory), ""));
	EXPECT_TRUE(fs::is_empty(files + "/newdir"));
}

TEST_F(FileContent, RefusesNamesThatLeadOutOfTheFilesFolder)
{
	struct RefuseCase {
		std::string fullName;
		uint32_t type;
		const char* reason;
	};
	const RefuseCase cases[] = {
		{"../escape.txt", 0, "\"..\""},
		{"a/../../escape.txt", 0, "\"..\""},
		{"..\\escape.txt", 0, "\"..\""},
		{"..", File::kDirectory, "\"..\""},
		{"/abs.txt", 0, "absolute"},
		{"\\abs.txt", 0, "absolute"},
		{root.path() + "/outside/x.txt", 0, "absolute"},
		{"default/readme.txt", 0, "packaged"},
		{"./default/new.txt", 0, "packaged"},
		{"default", File::kDirectory, "packaged"},
		{"default", 0, "packaged"},
		{"out/x.txt", 0, "symbolic link"},
		{"out/sub", File::kDirectory, "symbolic link"},
		{"link.txt", 0, "symbolic link"},
		{".", File::kDirectory, "files folder itself"},
		{"./", 0, "files folder itself"},
		{std::string("a.txt\0/../../x", 14), 0, "NUL"},
	};
	for (const RefuseCase& c : cases) {
		SCOPED_TRACE(c.fullName);
		auto before = tree();
		zt::LogCapture log;
		EXPECT_FALSE(storeFileContent(folder, file(c.fullName, "x.txt", c.type), "overwritten"));
		EXPECT_EQ(tree(), before);
		ASSERT_EQ(log.lines(69).size(), 1u);
		EXPECT_NE(log.lines(4)[0].find("not written"), std::string::npos) << log.lines(4)[0];
		EXPECT_NE(log.lines(4)[0].find(c.reason), std::string::npos) << log.lines(4)[0];
	}
	EXPECT_EQ(readFile(root.path() + "/target.txt"), "original");
	EXPECT_EQ(readFile(root.path() + "/packaged/readme.txt"), "packaged");
}

TEST_F(FileContent, WritesNothingWithoutAName)
{
	auto before = tree();
	zt::LogCapture log;
	EXPECT_FALSE(storeFileContent(folder, file("", ""), "text"));
	EXPECT_EQ(tree(), before);
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileContent, WritesNothingWithoutAFilesFolder)
{
	folder.set("");
	EXPECT_EQ(folder.path(), "");
	auto before = tree();
	zt::LogCapture log;
	EXPECT_FALSE(storeFileContent(folder, file("a.txt", "a.txt"), "text"));
	EXPECT_EQ(tree(), before);
	EXPECT_TRUE(log.contains("no files folder"));
}

TEST_F(FileContent, MakesOnlyOneMissingFolderLevel)
{
	zt::LogCapture log;
	EXPECT_FALSE(storeFileContent(folder, file("x/y/z.txt", "z.txt"), "text"));
	EXPECT_FALSE(fs::exists(files + "/x"));
	EXPECT_TRUE(log.contains("cannot open"));
}

TEST_F(FileContent, FilesFolderIsKeptWithATrailingSlash)
{
	folder.set(files + "/");
	EXPECT_EQ(folder.path(), files + "/");
	folder.set(files);
	EXPECT_EQ(folder.path(), files + "/");
}

TEST_F(FileContent, SettingTheDataFieldWritesTheFile)
{
	const ObjectProperty* data = reg.at(TypeIndex::File)->findProperty("data");
	ASSERT_NE(data, nullptr);
	File f = file("from-field.txt", "from-field.txt");
	ASSERT_TRUE(data->convertor->isValid("hello"));
	data->convertor->fromText(data->valueIn(&f), "hello");
	EXPECT_EQ(readFile(files + "/from-field.txt"), "hello");
	EXPECT_EQ(data->text(&f), "");

	// Handed anything but a File, the convertor writes nothing.
	auto before = tree();
	BaseObject other(1, "other.txt");
	data->convertor->fromText(&other, "x");
	EXPECT_EQ(tree(), before);
}

// The files folder belongs to its object model: one set up later starts
// without the folder an earlier one was given.
TEST(FilesFolderOfCommon, AFreshObjectModelHasNoFilesFolder)
{
	{
		Common first;
		first.filesFolder().set("/srv/data/files");
		EXPECT_EQ(first.filesFolder().path(), "/srv/data/files/");
	}
	Common second;
	EXPECT_EQ(second.filesFolder().path(), "");
}

}  // namespace
