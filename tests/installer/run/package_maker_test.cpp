// make_test_package, the README's tool for trying the installer by hand: the
// package it writes from a version text as the installer prints versions
// ("1.0", "2.3.1") is installed by the real installer with that version,
// where "1.0" once came out as 0.01; a text that is no version is refused.
#include "tests/installer/run/installer_run.h"
#include "tests/support/log_files.h"

#include <gmock/gmock.h>

#include <fstream>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;

class PackageMaker : public InstallerRun {
protected:
	// make_test_package OUT foo ARGS, with one program file; the package's path.
	ShellResult make(const std::string& args, std::string& package)
	{
		std::string program = rootPath() + "/foo.sh";
		std::ofstream(program) << "#!/bin/sh\necho foo\n";
		package = rootPath() + "/foo.tpk";
		return shellCommand(std::string(MAKE_TEST_PACKAGE_BIN) + " " + package + " foo " + args +
			" --file bin/foo=" + program + ":755");
	}
};

TEST_F(PackageMaker, TheInstallerInstallsItWithTheVersionItWasGiven)
{
	struct Case {
		const char* version;
		uint32_t packed;
		const char* shown;
	} cases[] = {
		{"1.0", v(1, 0), "1.0"},
		{"2.3.1", v(2, 3, 1), "2.3.1"},
		{"7.1beta4", 0x07016204, "7.1beta4"},
		{"0x07026601", v(7, 2, 1), "7.2.1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.version);
		std::string package;
		ShellResult made = make(c.version, package);
		ASSERT_EQ(made.status, 0) << made.output;
		// -down: each case installs over the one before, whichever is newer.
		ShellResult r = install(fileText(package), "-down");
		EXPECT_EQ(r.status, 0) << r.output;
		EXPECT_THAT(r.output, HasSubstr(std::string("installing foo-") + c.shown + " ["));
		EXPECT_EQ(read("/flash/var/pdb/foo/version"), std::to_string(c.packed) + " 0\n");
		EXPECT_EQ(read("/flash/bin/foo"), "#!/bin/sh\necho foo\n");
	}
}

TEST_F(PackageMaker, ARequirementsVersionIsReadTheSameWay)
{
	std::string package;
	ASSERT_EQ(make("1.0 --dep bar:2.1", package).status, 0);
	ShellResult r = install(fileText(package));
	EXPECT_THAT(r.output, HasSubstr("can not install foo-1.0: bar-2.1 is not installed, but is required"));
	EXPECT_FALSE(exists("/flash/bin/foo"));
}

TEST_F(PackageMaker, ATextThatIsNoVersionIsRefused)
{
	for (const char* args : {"1", "1.x", "1.0gamma", "0xzz", "1.0 --dep bar:2"}) {
		SCOPED_TRACE(args);
		std::string package;
		ShellResult made = make(args, package);
		EXPECT_EQ(made.status, 2);
		EXPECT_THAT(made.output, HasSubstr("is no version (1.0, 2.3.1, 7.1beta4 or 0x07026601)"));
	}
}

}  // namespace
}  // namespace wardex::test
