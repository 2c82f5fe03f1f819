// One package on standard input: what lands on flash, what the database
// says, and what a damaged or hostile package is refused with.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

#include <fstream>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class StdinInstall : public InstallerRun {};

// Installs two packages in a row, so it also shows that the single received copy,
// /flash/var/pdb/image, is the later one's.
TEST_F(StdinInstall, WritesFilesModesAndDatabaseEntry)
{
	TestPackage foo = samplePackage();
	foo.deps = {{"system", v(7, 1)}};
	// foo asks for system 7.1 and finds 7.2. It has to be installed first, since a missing
	// requirement refuses the package, and it has no files so that the flash shows only foo's.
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

	// The record is the packed version in decimal, then the build time.
	EXPECT_EQ(read("/flash/var/pdb/foo/version"), std::to_string(0x01026601) + " 1700000000\n");
	// Lists just what was written: the directory entry and the skipped entry are absent here too.
	EXPECT_EQ(read("/flash/var/pdb/foo/files"), "bin/foo\netc/foo.conf\n");
	EXPECT_EQ(read("/flash/var/pdb/foo/deps"), "system " + std::to_string(v(7, 1)) + " 0\n");
	EXPECT_TRUE(exists("/flash/PCKGS_CHANGED"));
	EXPECT_EQ(read("/flash/PCKGS_CHANGED"), "");
	// Compares with a package built a second time, so packageFile must give the same bytes for the
	// same input.
	EXPECT_EQ(read("/flash/var/pdb/image"), packageFile(foo)) << "the received copy stays";
	EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(StdinInstall, ProgressLineHidesTheCursorOnATerminalOnly)
{
	// The terminal sequences that hide and show the cursor.
	const std::string hide = "\x1b[?25l", show = "\x1b[?25h";
	ShellResult piped = install(packageFile(samplePackage("foo")));
	EXPECT_EQ(piped.status, 0) << piped.output;
	EXPECT_THAT(piped.output, HasSubstr("\rinstalling foo-1.2.1 [")) << "the progress line itself stays";
	// Looks for the bare escape character, so that no other terminal sequence slips into piped
	// output either.
	EXPECT_THAT(piped.output, Not(HasSubstr("\x1b"))) << piped.output;

	// The same run on a terminal: script(1) gives it one.
	const std::string file = rootPath() + "/incoming.pkg";
	std::ofstream(file, std::ios::binary) << packageFile(samplePackage("bar"));
	// With -e script returns the installer's own exit status, and the typescript goes to
	// /dev/null. The redirection inside the quotes still feeds the package on standard input, so
	// it is the output that is a terminal here.
	ShellResult onTerminal = shellCommand(
		"script -qec '" + std::string(INSTALLER_BIN) + " - <" + file + "' /dev/null </dev/null");
	// 127 is the shell's status for a command it cannot find. The piped half above has been
	// checked by then.
	if (onTerminal.status == 127)
		GTEST_SKIP() << "script(1) could not give the installer a terminal: " << onTerminal.output;
	EXPECT_EQ(onTerminal.status, 0) << onTerminal.output;
	EXPECT_THAT(onTerminal.output, HasSubstr(hide + "\rinstalling bar-1.2.1 [")) << onTerminal.output;
	EXPECT_THAT(onTerminal.output, HasSubstr(show)) << onTerminal.output;
}

TEST_F(StdinInstall, ShowListsRuleLineAndPackageRow)
{
	ASSERT_EQ(install(packageFile(samplePackage("foo", 0x062E6609))).status, 0);
	ShellResult r = run("--show");
	EXPECT_EQ(r.status, 0);
	EXPECT_THAT(r.output, HasSubstr(std::string(94, '-') + "\n"));
	EXPECT_THAT(r.output, HasSubstr("\nfoo                 6.46.9        Nov/14/2023 22:13:20"));
	// The leading newline ties the match to the start of a row, where the name stands.
	EXPECT_THAT(r.output, Not(HasSubstr("\nimage "))) << "the received copy beside the packages is no package";
}

TEST_F(StdinInstall, FlippedByteInSignedPartIsBrokenAndLeavesNothing)
{
	TestPackage foo = samplePackage("foo", 0x01026601);
	foo.note = "made by the tests";
	std::string bytes = packageFile(foo);
	// The search must succeed, as npos would index past the end, so the note has to stand in the
	// package as plain text.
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
	// Joined to /flash this path resolves to /evil2, which is looked for at the end.
	TestPackage rooted = samplePackage();
	rooted.files = {{"/../evil2", "x", 0100755}};
	TestPackage blank = samplePackage();
	blank.files = {{"bin/two words", "x", 0100755}};
	// As a folder below /flash/var/pdb this name would come out as /flash/var/x, checked last.
	TestPackage badName = samplePackage("../x");
	TestPackage hidden = samplePackage(".hidden");
	// Nothing is cleaned between the cases; each one relies on the one before having left nothing
	// behind.
	for (const Case& c : {Case{"entry with ..", dotted}, Case{"entry from the root with ..", rooted},
			 Case{"entry with a blank", blank}, Case{"header name ../x", badName}, Case{"hidden name", hidden}}) {
		ShellResult r = install(packageFile(c.package));
		EXPECT_EQ(r.status, 1) << c.what;
		EXPECT_THAT(r.output, HasSubstr("failed: broken package")) << c.what;
		// A refused package may still leave its received copy and a message. The folders made by
		// SetUp pass as parents of the image path.
		EXPECT_THAT(filesOutside({"/flash/var/pdb/image", "/flash/postlog", "/ram"}), IsEmpty()) << c.what;
		EXPECT_THAT(temporaryFiles(), IsEmpty()) << c.what;
	}
	EXPECT_FALSE(exists("/etc/evil"));
	EXPECT_FALSE(exists("/evil2"));
	EXPECT_FALSE(exists("/flash/var/x"));
}

TEST_F(StdinInstall, NoPlaceForTheReceivedCopyExits255)
{
	// Takes the package database folder away with the flash, so the received copy cannot be
	// opened.
	std::filesystem::remove_all(path("/flash"));
	ShellResult r = install(packageFile(samplePackage()), "-q");
	EXPECT_EQ(r.status, 255);
	// The installer reports the path as the host sees it, with the test's root in front, hence
	// path() in the expected text.
	EXPECT_THAT(r.output,
		HasSubstr("ERROR: could not open image in " + path("/flash/var/pdb/") +
			": No such file or directory (the package database folder must exist)\n"))
		<< "printed even when quiet, naming the folder a fresh root lacks";
}

// The two cuts are made before compression, so the compressed stream is sound and only reading the
// entries can reveal them. The last two rows harm the compressed bytes themselves.
TEST_F(StdinInstall, DamagedFilesPartIsBroken)
{
	std::vector<TestEntry> entries = {{"bin/a", std::string(3000, 'a'), 0100755}, {"bin/b", "bbbb", 0100755}};
	std::string raw = entriesBytes(entries);
	std::string corrupt = zlibFramed(raw);
	corrupt[corrupt.size() / 2] ^= 0x55;
	struct Case {
		const char* what;
		std::string filesPart;
		int status;
	} cases[] = {
		{"whole", zlibFramed(raw), 0},
		{"cut in an entry's data", zlibFramed(raw.substr(0, raw.size() - 2)), 1},
		{"cut in an entry's header", zlibFramed(raw.substr(0, 30 + 5 + 3000 + 12)), 1},
		{"compressed data damaged", corrupt, 1},
		{"compressed data cut", zlibFramed(raw).substr(0, 20), 1},
	};
	for (const Case& c : cases) {
		std::filesystem::remove_all(path("/flash"));
		std::filesystem::create_directories(path("/flash/var/pdb"));
		TestPackage p = samplePackage();
		p.rawFiles = c.filesPart;
		ShellResult r = install(packageFile(p));
		EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
		if (c.status != 0) {
			EXPECT_THAT(r.output, HasSubstr("ERROR: installation of foo-1.2.1 failed: broken package")) << c.what;
		}
		// bin/b is the later entry, so it shows whether the part was read to its end.
		EXPECT_EQ(exists("/flash/bin/b"), c.status == 0) << c.what;
		EXPECT_THAT(temporaryFiles(), IsEmpty()) << c.what;
	}
}

TEST_F(StdinInstall, PackageWithImageIsKeptInItsDatabaseFolder)
{
	TestPackage plainImage = samplePackage();
	plainImage.image = true;
	ShellResult r = install(packageFile(plainImage));
	EXPECT_EQ(r.status, 0) << r.output;
	// A package with an image is kept whole in its own folder, and the shared received copy is
	// gone.
	EXPECT_EQ(read("/flash/var/pdb/foo/image"), packageFile(plainImage));
	EXPECT_FALSE(exists("/flash/var/pdb/image"));
	EXPECT_TRUE(exists("/flash/bin/foo"));

	TestPackage boot = samplePackage("kernel", v(7, 2));
	boot.image = true;
	// This flag and bootimage=1 in the environment are given together for the boot case; then the
	// image lands in /flash/bootimage and the database folder holds only a link to it.
	boot.flags = 1;
	r = install(packageFile(boot), "", "bootimage=1");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(read("/flash/bootimage"), packageFile(boot));
	// Reads the link's text instead of following it, since the target is a device path and does
	// not lead into the test's root.
	EXPECT_EQ(std::filesystem::read_symlink(path("/flash/var/pdb/kernel/image")), "/flash/bootimage");
	EXPECT_FALSE(exists("/flash/bin/kernel")) << "the boot image carries a boot package's files";
	EXPECT_TRUE(exists("/flash/UPGRADED"));
}

// Pins the limit only between 6.40, refused, and 7.9, accepted, and matches the message up to the
// number, so the limit can move within that range. The second name shows that it does not apply to
// "system" alone.
TEST_F(StdinInstall, SystemPackagesNeedTheLowestSystemVersion)
{
	for (const char* name : {"system", "talmor-extra"}) {
		ShellResult r = install(packageFile(programPackage(name, v(6, 40))));
		EXPECT_EQ(r.status, 1) << name;
		EXPECT_THAT(r.output,
			HasSubstr(std::string("ERROR: omitting package ") + name + "-6.40: min Talmor version is"));
	}
	EXPECT_EQ(install(packageFile(programPackage("system", v(7, 9)))).status, 0);
}

}  // namespace
}  // namespace wardex::test
