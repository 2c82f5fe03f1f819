// Runs that need a root of their own: chrooting with -r, and flash file
// systems of their own size (a small tmpfs mounted in a mount namespace of
// the test's own) for the space check and for moves across file systems.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

#include <fstream>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;

class InNamespace : public InstallerRun {
protected:
	void SetUp() override
	{
		InstallerRun::SetUp();
		if (IsSkipped())
			return;
		if (shellCommand("unshare -rm true").status != 0)
			GTEST_SKIP() << "the kernel refuses user and mount namespaces here";
	}
	// Runs a shell script as root of a new user and mount namespace; $ROOT is
	// the test's root, $INSTALLER the program, and ZT_ROOT is unset so that
	// only -r places the device. A sanitizer build's leak check needs /proc,
	// which a chrooted run does not have.
	ShellResult script(const std::string& body) const
	{
		std::string file = rootPath() + "/../" + std::filesystem::path(rootPath()).filename().string() + ".sh";
		std::ofstream(file) << "set -e\nROOT='" << rootPath() << "'\nINSTALLER='" << INSTALLER_BIN
							<< "'\nunset ZT_ROOT\nexport ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"\n"
							<< body;
		ShellResult r = shellCommand("unshare -rm sh " + file);
		std::filesystem::remove(file);
		return r;
	}
	// A package "big" of one file, big.bin, of `size` bytes that do not compress.
	static TestPackage bigPackage(size_t size)
	{
		TestPackage big = samplePackage("big", v(1, 0));
		std::string noise;
		for (uint32_t x = 1; noise.size() < size; x = x * 1103515245 + 12345)
			noise += char(x >> 16);
		big.files = {{"big.bin", noise, 0100644}};
		return big;
	}
	// Counts the temporary files left anywhere in the root, naming no path.
	const std::string countTemporaries = "echo \"temporaries: $(find \"$ROOT\" -name 'tmp*' | wc -l)\"\n";

	void mountSmallFlash(std::string& body, const char* size) const
	{
		body = std::string("mount -t tmpfs -o size=") + size +
			" tmpfs \"$ROOT/flash\"\nmkdir -p \"$ROOT/flash/var/pdb\"\n" + body;
	}
};

TEST_F(InNamespace, RootOptionChrootsAndCommitActsInsideIt)
{
	std::string package = rootPath() + "/incoming.pkg";
	std::ofstream(package, std::ios::binary) << packageFile(samplePackage());
	ShellResult r = script("\"$INSTALLER\" -r \"$ROOT\" - < \"$ROOT/incoming.pkg\"\n");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(read("/flash/bin/foo"), "#!/bin/sh\necho foo\n");
	EXPECT_TRUE(exists("/flash/var/pdb/foo/version"));

	put("/flash/staged", "staged");
	put("/ram/MANIFEST", "M /flash/committed /flash/staged\n");
	r = script("\"$INSTALLER\" -r \"$ROOT\" --commit\n");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(read("/flash/committed"), "staged");
	r = script("\"$INSTALLER\" -q -r \"$ROOT\" --cancel\n");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_FALSE(exists("/ram/MANIFEST"));
}

TEST_F(InNamespace, UpgradeThatDoesNotFitTheFlashExits28)
{
	put("/rw/pckg/.download/big.tpk", packageFile(bigPackage(512 * 1024)));
	put("/flash/keep", "");
	std::string body = "\"$INSTALLER\" -r \"$ROOT\" && echo \"exit $?\" || echo \"exit $?\"\n"
					   "test ! -e \"$ROOT/flash/big.bin\" && echo 'no file'\n" +
		countTemporaries;
	mountSmallFlash(body, "256k");
	ShellResult r = script(body);
	EXPECT_THAT(r.output, HasSubstr("ERROR: not enough space for upgrade"));
	EXPECT_THAT(r.output, HasSubstr("exit 28"));
	EXPECT_THAT(r.output, HasSubstr("no file"));
	EXPECT_THAT(r.output, HasSubstr("temporaries: 0\n"));
}

TEST_F(InNamespace, PackageLargerThanTheFlashIsRefusedWithNothingWritten)
{
	// One file too big to be staged on the flash at all; or two that each
	// fit when staged there, until the received copy beside them fills it.
	TestPackage twoFiles = bigPackage(600 * 1024);
	twoFiles.files.push_back(
		{"big2.bin", std::string(twoFiles.files[0].data.rbegin(), twoFiles.files[0].data.rend()), 0100644});
	const struct {
		const char* what;
		TestPackage package;
	} cases[] = {{"one file", bigPackage(1536 * 1024)}, {"two files", twoFiles}};
	for (const auto& c : cases) {
		put("/incoming.pkg", packageFile(c.package));
		std::string
			body = "\"$INSTALLER\" -r \"$ROOT\" - < \"$ROOT/incoming.pkg\" && echo \"exit $?\" || echo \"exit $?\"\n"
				   "test ! -e \"$ROOT/flash/big.bin\" && echo 'no file'\n"
				   "test ! -e \"$ROOT/flash/var/pdb/big\" && echo 'not recorded'\n"
				   "echo \"flash used: $(du -sk \"$ROOT/flash\" | cut -f1)k\"\n" +
			countTemporaries;
		mountSmallFlash(body, "1m");
		ShellResult r = script(body);
		EXPECT_THAT(r.output, HasSubstr("ERROR: not enough space for upgrade")) << c.what;
		EXPECT_THAT(r.output, HasSubstr("exit 28")) << c.what;
		EXPECT_THAT(r.output, HasSubstr("no file")) << c.what;
		EXPECT_THAT(r.output, HasSubstr("not recorded")) << c.what;
		EXPECT_THAT(r.output, ::testing::ContainsRegex("flash used: [0-9]k"))
			<< c.what << ": the received copy is not kept\n"
			<< r.output;
		EXPECT_THAT(r.output, HasSubstr("temporaries: 0\n")) << c.what;
	}
}

TEST_F(InNamespace, ReinstallOnAFullFlashFailsWithoutRecordingThePackage)
{
	put("/rw/pckg/.download/big.tpk", packageFile(bigPackage(300 * 1024)));
	std::string body = "dd if=/dev/zero of=\"$ROOT/flash/filler\" bs=4k 2>/dev/null || true\n"
					   "\"$INSTALLER\" -r \"$ROOT\" --reinstall && echo \"exit $?\" || echo \"exit $?\"\n"
					   "test ! -e \"$ROOT/flash/big.bin\" && echo 'no file'\n"
					   "test ! -e \"$ROOT/flash/var/pdb/big\" && echo 'not recorded'\n"
					   "test ! -e \"$ROOT/flash/PCKGS_CHANGED\" && echo 'no change marked'\n"
					   "test -s \"$ROOT/flash/filler\" && echo 'filler kept'\n" +
		countTemporaries;
	mountSmallFlash(body, "1m");
	ShellResult r = script(body);
	EXPECT_THAT(r.output, HasSubstr("ERROR: could not write /flash/big.bin: No space left on device"));
	EXPECT_THAT(r.output, HasSubstr("exit 28"));
	EXPECT_THAT(r.output, HasSubstr("no file"));
	EXPECT_THAT(r.output, HasSubstr("not recorded"));
	EXPECT_THAT(r.output, HasSubstr("no change marked"));
	EXPECT_THAT(r.output, HasSubstr("filler kept"));
	EXPECT_THAT(r.output, HasSubstr("temporaries: 0\n"));
	EXPECT_TRUE(exists("/rw/pckg/.download/big.tpk"));
}

TEST_F(InNamespace, MoveAcrossFileSystemsReplacesALinkInsteadOfWritingThroughIt)
{
	TestPackage old = samplePackage("foo", v(1, 0));
	old.image = true;
	TestPackage fresh = samplePackage("foo", v(2, 0));
	fresh.image = true;
	std::string oldImage = packageFile(old);
	std::string freshImage = packageFile(fresh);
	put("/staging/bootimage", oldImage);
	put("/rw/pckg/.download/foo-2.0.tpk", freshImage);
	std::string
		body = "cp \"$ROOT/staging/bootimage\" \"$ROOT/flash/bootimage\"\n"
			   "mkdir -p \"$ROOT/flash/var/pdb/foo\"\n"
			   "ln -s /flash/bootimage \"$ROOT/flash/var/pdb/foo/image\"\n"
			   "\"$INSTALLER\" -q -r \"$ROOT\"\n"
			   "cmp -s \"$ROOT/flash/bootimage\" \"$ROOT/staging/bootimage\" && echo 'boot image kept'\n"
			   "test ! -L \"$ROOT/flash/var/pdb/foo/image\" && echo 'link replaced'\n"
			   "cmp -s \"$ROOT/flash/var/pdb/foo/image\" \"$ROOT/rw/pckg/.download/foo-2.0.tpk\" 2>/dev/null || true\n"
			   "cp \"$ROOT/flash/var/pdb/foo/image\" \"$ROOT/staging/installed-image\"\n";
	mountSmallFlash(body, "4m");
	ShellResult r = script(body);
	EXPECT_THAT(r.output, HasSubstr("boot image kept"));
	EXPECT_THAT(r.output, HasSubstr("link replaced"));
	EXPECT_EQ(read("/staging/installed-image"), freshImage);
}

}  // namespace
}  // namespace wardex::test
