// A directory link that someone placed in the flash: the installer writes
// nothing through it, neither while installing nor when it commits a
// manifest later, and says so.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

#include <fstream>

namespace wardex::test {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class DirectoryLink : public InstallerRun {
protected:
	void SetUp() override
	{
		InstallerRun::SetUp();
		if (IsSkipped())
			return;
		outside_ = rootPath() + "-outside";
		fs::create_directories(outside_);
	}
	void TearDown() override
	{
		if (!outside_.empty())
			fs::remove_all(outside_);
	}
	// Every path below dir.
	static std::vector<std::string> contents(const std::string& dir)
	{
		std::vector<std::string> found;
		for (const auto& entry : fs::recursive_directory_iterator(dir))
			found.push_back(entry.path().string());
		return found;
	}
	std::string outside_;  // another place on the machine, beside the platform root
};

TEST_F(DirectoryLink, APackageIsRefusedRatherThanWrittenThroughALink)
{
	fs::create_directories(path("/outside"));
	struct Case {
		const char* what;
		std::string link;    // device path of the link
		std::string target;  // what it points to
		std::string entry;   // the package's entry below it
		std::string refusal;
	};
	const Case cases[] = {
		{"a link out of the platform root", "/flash/lnkdir", outside_, "lnkdir/evil",
			"/flash/lnkdir is a symbolic link that no package made; lnkdir/evil is not written through it"},
		{"a relative link out of the flash, deeper", "/flash/etc/conf.d", "../../outside", "etc/conf.d/evil",
			"/flash/etc/conf.d is a symbolic link that no package made; etc/conf.d/evil is not written through it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::create_directories(fs::path(path(c.link)).parent_path());
		fs::create_directory_symlink(c.target, path(c.link));
		TestPackage p = samplePackage();
		p.files = {{"bin/foo", "foo", 0100755}, {c.entry, "written through", 0100755}};
		ShellResult r = install(packageFile(p));
		EXPECT_EQ(r.status, 1) << r.output;
		EXPECT_THAT(r.output, HasSubstr("ERROR: installation of foo-1.2.1 failed: " + c.refusal)) << r.output;
		EXPECT_THAT(contents(outside_), IsEmpty());
		EXPECT_THAT(contents(path("/outside")), IsEmpty());
		EXPECT_FALSE(exists("/flash/bin/foo")) << "nothing of the package is installed";
		EXPECT_FALSE(exists("/flash/var/pdb/foo"));
		EXPECT_THAT(temporaryFiles(), IsEmpty());
		EXPECT_TRUE(fs::is_symlink(path(c.link))) << "the link is left as it was";
	}
}

TEST_F(DirectoryLink, ACommitDoesNotWriteThroughALinkPlacedAfterTheManifestAndCanBeRunAgain)
{
	struct Case {
		const char* what;
		std::string name;    // of the package
		std::string dir;     // device path of the directory a link takes the place of
		std::string target;  // the file the commit refuses to write through it
	};
	const Case cases[] = {
		{"the package's own directory, swapped for a link", "foo", "/flash/bin", "/flash/bin/foo"},
		{"a directory the new version brings, placed as a link first", "bar", "/flash/etc/bar.d",
			"/flash/etc/bar.d/x.txt"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string version = std::to_string(v(1, 0)), next = std::to_string(v(2, 0));
		ASSERT_EQ(install(packageFile(programPackage(c.name))).status, 0);
		TestPackage upgrade = programPackage(c.name, v(2, 0));
		upgrade.files.push_back({"etc/" + c.name + ".d/x.txt", "late", 0100644});
		offer(c.name + "-2.0.tpk", packageFile(upgrade));
		ShellResult safe = run("--safe");
		ASSERT_EQ(safe.status, 0) << safe.output;
		ASSERT_TRUE(exists("/ram/MANIFEST"));

		const bool existed = fs::exists(path(c.dir));
		if (existed)
			fs::rename(path(c.dir), path(c.dir + ".old"));
		fs::create_directories(fs::path(path(c.dir)).parent_path());
		fs::create_directory_symlink(outside_, path(c.dir));
		ShellResult commit = run("--commit");
		EXPECT_EQ(commit.status, 1) << commit.output;
		EXPECT_THAT(commit.output,
			HasSubstr("ERROR: could not write " + c.target + ": " + c.dir +
				" is a symbolic link that no package made; " + c.target +
				" is not written through it; remove the link and commit again (--commit), or cancel (--cancel)"))
			<< commit.output;
		EXPECT_THAT(contents(outside_), IsEmpty());
		const std::string pdb = "/flash/var/pdb/" + c.name + "/version";
		EXPECT_EQ(read(pdb).substr(0, version.size()), version) << "nothing new is on record";
		const std::string program = (existed ? "/flash/bin.old/" : "/flash/bin/") + c.name;
		EXPECT_EQ(read(program), programText(c.name, v(1, 0)));

		// As the message says: without the link, the saved changes commit.
		fs::remove(path(c.dir));
		if (existed)
			fs::rename(path(c.dir + ".old"), path(c.dir));
		ShellResult again = run("--commit");
		EXPECT_EQ(again.status, 0) << again.output;
		EXPECT_THAT(again.output, Not(HasSubstr("ERROR"))) << again.output;
		EXPECT_EQ(read("/flash/bin/" + c.name), programText(c.name, v(2, 0)));
		EXPECT_EQ(read("/flash/etc/" + c.name + ".d/x.txt"), "late");
		EXPECT_EQ(read(pdb).substr(0, next.size()), next);
		EXPECT_THAT(contents(outside_), IsEmpty());
	}
}

// An upgrade takes away the files the old version had and the new one has
// not. When a directory on their way was since made a link, what the link
// leads to is someone else's: nothing is deleted through it.
TEST_F(DirectoryLink, AnUpgradeRemovesNothingThroughALink)
{
	struct Case {
		const char* what;
		std::string name;  // of the package
		std::string dir;   // device path of the directory a link takes the place of
		std::string file;  // the file the old version had there, as it is named below dir
	};
	const Case cases[] = {
		{"the old file's own directory", "foo", "/flash/etc/foo.d", "old.txt"},
		{"a directory further up", "bar", "/flash/share", "bar/old.txt"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TestPackage first = programPackage(c.name);
		const std::string entry = c.dir.substr(std::string("/flash/").size()) + "/" + c.file;
		first.files.push_back({entry, "the package's", 0100644});
		ASSERT_EQ(install(packageFile(first)).status, 0);
		ASSERT_EQ(read("/flash/" + entry), "the package's");

		fs::remove_all(path(c.dir));
		fs::create_directory_symlink(outside_, path(c.dir));
		const std::string theirs = outside_ + "/" + c.file;
		fs::create_directories(fs::path(theirs).parent_path());
		std::ofstream(theirs) << "someone else's";

		ShellResult r = install(packageFile(programPackage(c.name, v(2, 0))));
		EXPECT_EQ(r.status, 0) << r.output;
		EXPECT_EQ(read("/flash/bin/" + c.name), programText(c.name, v(2, 0)));
		EXPECT_TRUE(fs::exists(theirs)) << r.output;
		EXPECT_TRUE(fs::is_symlink(path(c.dir))) << "the link is left as it was";
		fs::remove(path(c.dir));
		fs::remove_all(outside_);
		fs::create_directories(outside_);
	}
}

}  // namespace
}  // namespace wardex::test
