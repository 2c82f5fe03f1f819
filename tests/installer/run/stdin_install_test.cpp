// One package on standard input: what lands on flash, what the database
// says, and what a damaged or hostile package is refused with.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class StdinInstall : public InstallerRun {};

TEST_F(StdinInstall, WritesFilesModesAndDatabaseEntry)
{
	TestPackage foo = samplePackage();
	foo.deps = {{"system", v(7, 1)}};
	TestPackage system = samplePackage("system", v(7, 2));
	system.files = {};
	ASSERT_EQ(install(packageFile(system)).status, 0);

	ShellResult r = install(packageFile(foo));
	EXPECT_EQ(r.status, 0) << r.output;

	EXPECT_EQ(read("/flash/bin/foo"), "#!/bin/sh\necho foo\n");
	EXPECT_EQ(mode("/flash/bin/foo"), 0755u);
	EXPECT_EQ(read("/flash/etc/foo.conf"), "answer=42\n");
	EXPECT_EQ(mode("/flash/etc/foo.conf"), 0640u);
	EXPECT_FALSE(exists("/flash/var/foo")) << "a directory entry is not created";
	EXPECT_FALSE(exists("/flash/doc/skipped"));

	EXPECT_EQ(read("/flash/var/pdb/foo/version"), std::to_string(0x01026601) + " 1700000000\n");
	EXPECT_EQ(read("/flash/var/pdb/foo/files"), "bin/foo\netc/foo.conf\n");
	EXPECT_EQ(read("/flash/var/pdb/foo/deps"), "system " + std::to_string(v(7, 1)) + " 0\n");
	EXPECT_TRUE(exists("/flash/PCKGS_CHANGED"));
	EXPECT_EQ(read("/flash/PCKGS_CHANGED"), "");
	EXPECT_EQ(read("/flash/var/pdb/image"), packageFile(foo)) << "the received copy stays";
	EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(StdinInstall, ShowListsRuleLineAndPackageRow)
{
	ASSERT_EQ(install(packageFile(samplePackage("foo", 0x062E6609))).status, 0);
	ShellResult r = run("--show");
	EXPECT_EQ(r.status, 0);
	EXPECT_THAT(r.output, HasSubstr(std::string(94, '-') + "\n"));
	EXPECT_THAT(r.output, HasSubstr("\nfoo                 6.46.9        Nov/14/2023 22:13:20"));
	EXPECT_THAT(r.output, Not(HasSubstr("\nimage "))) << "the received copy beside the packages is no package";
}

TEST_F(StdinInstall, FlippedByteInSignedPartIsBrokenAndLeavesNothing)
{
	TestPackage foo = samplePackage("foo", 0x01026601);
	foo.note = "made by the tests";
	std::string bytes = packageFile(foo);
	bytes[bytes.find("made by")] ^= 0x01;  // the signature covers parts the installer does not read too
	ShellResult r = install(bytes);
	EXPECT_EQ(r.status, 1);
	EXPECT_THAT(r.output, HasSubstr("ERROR: installation of foo-1.2.1 failed: broken package"));
	EXPECT_FALSE(exists("/flash/var/pdb/foo"));
	EXPECT_FALSE(exists("/flash/bin"));
	EXPECT_FALSE(exists("/flash/PCKGS_CHANGED"));
	EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(StdinInstall, EntriesAndNamesThatLeaveTheFlashAreRefused)
{
	struct Case {
		const char* what;
		TestPackage package;
	};
	TestPackage dotted = samplePackage();
	dotted.files = {{"../../etc/evil", "x", 0100755}};
	TestPackage rooted = samplePackage();
	rooted.files = {{"/../evil2", "x", 0100755}};
	TestPackage blank = samplePackage();
	blank.files = {{"bin/two words", "x", 0100755}};
	TestPackage badName = samplePackage("../x");
	TestPackage hidden = samplePackage(".hidden");
	for (const Case& c : {Case{"entry with ..", dotted}, Case{"entry from the root with ..", rooted},
			 Case{"entry with a blank", blank}, Case{"header name ../x", badName}, Case{"hidden name", hidden}}) {
		ShellResult r = install(packageFile(c.package));
		EXPECT_EQ(r.status, 1) << c.what;
		EXPECT_THAT(r.output, HasSubstr("failed: broken package")) << c.what;
		EXPECT_THAT(filesOutside({"/flash/var/pdb/image", "/flash/postlog", "/ram"}), IsEmpty()) << c.what;
		EXPECT_THAT(temporaryFiles(), IsEmpty()) << c.what;
	}
	EXPECT_FALSE(exists("/etc/evil"));
	EXPECT_FALSE(exists("/evil2"));
	EXPECT_FALSE(exists("/flash/var/x"));
}

}  // namespace
}  // namespace wardex::test
