// Whether a package from standard input is installed: architecture, the
// installed version, conflicts, and the states scheduled by other programs.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class InstallDecision : public InstallerRun {};

TEST_F(InstallDecision, ArchitectureMustBeTheDevices)
{
	TestPackage foo = programPackage("foo", 0x01026601);
	foo.architecture = "mipsbe";
	ShellResult r = install(packageFile(foo));
	EXPECT_EQ(r.status, 1);
	EXPECT_THAT(r.output, HasSubstr("ERROR: can not install foo-1.2.1: it is not made for i386, but for mipsbe"));
	EXPECT_FALSE(exists("/flash/bin/foo"));

	// The same bytes again: the setting changes the device's architecture, not the package, so the
	// refusal came from the comparison alone.
	r = install(packageFile(foo), "", "arch=mipsbe");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(exists("/flash/bin/foo"));
}

// The steps build on each other: 1.2.1 stays installed until -down puts 1.2 in its place, so their
// order matters.
TEST_F(InstallDecision, SameVersionCountsAsPresentOlderNeedsDowngrade)
{
	ASSERT_EQ(install(packageFile(programPackage("foo", v(1, 2, 1)))).status, 0);
	// Removed so that its return shows the marker is set even by a run that omits the package.
	std::filesystem::remove(path("/flash/PCKGS_CHANGED"));

	ShellResult same = install(packageFile(programPackage("foo", v(1, 2, 1))));
	EXPECT_EQ(same.status, 0);
	EXPECT_THAT(same.output, HasSubstr("WARNING: omitting package foo-1.2.1: it is already installed"));
	EXPECT_TRUE(exists("/flash/PCKGS_CHANGED"));

	ShellResult again = install(packageFile(programPackage("foo", v(1, 2, 1))), "--reinstall");
	EXPECT_EQ(again.status, 0);
	EXPECT_THAT(again.output, HasSubstr("\nResuming upgrade...\n"));
	EXPECT_THAT(again.output, HasSubstr("installed foo-1.2.1\n"));
	EXPECT_THAT(again.output, Not(HasSubstr("WARNING")));

	// 1.2 is below 1.2.1. An omitted older version ends with status 1, while an omitted equal one
	// ended with 0 above.
	ShellResult older = install(packageFile(programPackage("foo", v(1, 2))));
	EXPECT_EQ(older.status, 1);
	EXPECT_THAT(older.output,
		HasSubstr("WARNING: omitting package foo-1.2: newer package foo-1.2.1 is already installed"));
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo", v(1, 2, 1)));

	ShellResult down = install(packageFile(programPackage("foo", v(1, 2))), "-down");
	EXPECT_EQ(down.status, 0) << down.output;
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo", v(1, 2)));
	EXPECT_EQ(read("/flash/var/pdb/foo/version"), std::to_string(v(1, 2)) + " 1700000000\n");
}

// The installed package names the conflict, so the new one gives way: its files go below
// /flash/x/new instead of their usual places. The ERROR line does not make the run fail, and the
// status is still 0.
TEST_F(InstallDecision, NewPackageConflictingWithAnInstalledOneIsInstalledDisabled)
{
	TestPackage old = programPackage("old");
	old.conflicts = {{"new"}};
	ASSERT_EQ(install(packageFile(old)).status, 0);
	ShellResult r = install(packageFile(programPackage("new")));
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_THAT(r.output, HasSubstr("ERROR: can not install new-1.0: it conflicts with old-1.0"));
	EXPECT_TRUE(exists("/flash/x/new/bin/new"));
	EXPECT_FALSE(exists("/flash/bin/new"));
	// auto is what a conflict writes here; a scheduled disable writes user instead.
	EXPECT_EQ(read("/flash/var/pdb/new/disabled"), "auto\n");
	EXPECT_EQ(read("/flash/var/pdb/new/files"), "x/new/bin/new\n");
	EXPECT_FALSE(exists("/flash/var/pdb/old/disabled"));
}

// The reverse of the test above: here the new package names the conflict, and the one already
// installed gives way.
TEST_F(InstallDecision, NewPackageThatConflictsDisablesTheInstalledOneSilently)
{
	ASSERT_EQ(install(packageFile(programPackage("old"))).status, 0);
	TestPackage fresh = programPackage("new");
	fresh.conflicts = {{"old"}};
	ShellResult r = install(packageFile(fresh));
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_THAT(r.output, Not(HasSubstr("old")));
	EXPECT_EQ(read("/flash/var/pdb/old/disabled"), "auto\n");
	EXPECT_TRUE(exists("/flash/bin/new"));
}

TEST_F(InstallDecision, ScheduledDisableNeedsAnotherActivePackage)
{
	ASSERT_EQ(install(packageFile(programPackage("a"))).status, 0);
	put("/ram/pdb/a/schedule", "disable\n");
	// A refused schedule is reported but does not fail the run.
	ShellResult alone = run("");
	EXPECT_EQ(alone.status, 0);
	EXPECT_THAT(alone.output, HasSubstr("ERROR: can not uninstall or disable all packages"));
	EXPECT_FALSE(exists("/flash/var/pdb/a/disabled"));

	// Cleared so that the request is not pending while b is installed; the run after that starts
	// from a fresh one.
	std::filesystem::remove(path("/ram/pdb/a/schedule"));
	ASSERT_EQ(install(packageFile(programPackage("b"))).status, 0);
	put("/ram/pdb/a/schedule", "disable\n");
	ShellResult two = run("");
	EXPECT_EQ(two.status, 0);
	EXPECT_THAT(two.output, HasSubstr("disabled a-1.0"));
	EXPECT_EQ(read("/flash/var/pdb/a/disabled"), "user\n");
	EXPECT_THAT(read("/flash/postlog"), HasSubstr("disabled a-1.0\n"));
}

TEST_F(InstallDecision, ScheduledUninstallRemovesFilesAndEntry)
{
	ASSERT_EQ(install(packageFile(programPackage("a"))).status, 0);
	// b is needed because the installer refuses to uninstall or disable all packages; with a
	// alone, the schedule would not be carried out.
	ASSERT_EQ(install(packageFile(programPackage("b"))).status, 0);
	put("/ram/pdb/a/schedule", "uninstall\n");
	EXPECT_EQ(run("-q").status, 0);
	EXPECT_FALSE(exists("/flash/bin/a"));
	EXPECT_FALSE(exists("/flash/var/pdb/a"));
	EXPECT_TRUE(exists("/flash/bin/b"));
}

}  // namespace
}  // namespace wardex::test
