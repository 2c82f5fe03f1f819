// A directory link that someone placed in the flash: the installer writes
// nothing through it, neither while installing nor when it commits a
// manifest later, and says so.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

namespace wardex::test {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::IsEmpty;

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

TEST_F(DirectoryLink, ACommitDoesNotWriteThroughALinkPlacedAfterTheManifest)
{
	ASSERT_EQ(install(packageFile(programPackage("foo"))).status, 0);
	offer("foo-2.0.tpk", packageFile(programPackage("foo", v(2, 0))));
	ShellResult safe = run("--safe");
	ASSERT_EQ(safe.status, 0) << safe.output;
	ASSERT_TRUE(exists("/ram/MANIFEST"));

	// The package's own directory, swapped for a link before the commit.
	fs::rename(path("/flash/bin"), path("/flash/bin.old"));
	fs::create_directory_symlink(outside_, path("/flash/bin"));
	ShellResult commit = run("--commit");
	EXPECT_EQ(commit.status, 1) << commit.output;
	EXPECT_THAT(commit.output, HasSubstr("ERROR: could not write /flash/bin/foo: Too many levels of symbolic links"));
	EXPECT_THAT(contents(outside_), IsEmpty());
	EXPECT_EQ(read("/flash/var/pdb/foo/version").substr(0, std::to_string(v(1, 0)).size()), std::to_string(v(1, 0)))
		<< "nothing new is on record";
	EXPECT_EQ(read("/flash/bin.old/foo"), programText("foo", v(1, 0)));
}

}  // namespace
}  // namespace wardex::test
