// A package written by a small script of the tests from the format alone
// (not by the project's own writer), its Ed25519 signature checked by
// openssl, then installed.
#include "tests/installer/run/installer_run.h"
#include "tests/support/log_files.h"

#include <gmock/gmock.h>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;

class IndependentPackage : public InstallerRun {};

TEST_F(IndependentPackage, ScriptWrittenPackageVerifiesWithOpensslAndInstalls)
{
	std::string dir = rootPath() + "/made";
	std::filesystem::create_directories(dir);
	// The script signs with the same development seed that the tests' own packages use, so the
	// installer can accept its package.
	std::string seed = toHex(SigningKeys::development().edDsaSeed);
	ShellResult made = shellCommand(
		"python3 " INSTALLER_TEST_DIR "/fixtures/write_package.py " + dir + " " + seed + " hello 0x07026601");
	ASSERT_EQ(made.status, 0) << made.output;

	// -rawin hands openssl the bytes of digest.bin as the message itself, since Ed25519 does its
	// own hashing.
	ShellResult verified = shellCommand("openssl pkeyutl -verify -pubin -inkey " + dir + "/public.pem -rawin -in " +
		dir + "/digest.bin -sigfile " + dir + "/signature.bin");
	EXPECT_EQ(verified.status, 0);
	EXPECT_THAT(verified.output, HasSubstr("Signature Verified Successfully"));

	std::string package = fileText(dir + "/package.tpk");
	ShellResult r = install(package);
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(read("/flash/bin/hello"), "#!/bin/sh\necho hello\n");
	// No single default mode could meet both of these checks, so the modes must come from the
	// package.
	EXPECT_EQ(mode("/flash/bin/hello"), 0755u);
	EXPECT_EQ(mode("/flash/etc/hello.conf"), 0600u);
	EXPECT_EQ(read("/flash/var/pdb/hello/files"), "bin/hello\netc/hello.conf\n");

	// Overwrites the fourth byte (seek=3 counts from 0) and keeps the rest of the file. The shell
	// returns the status of its last command, so this is openssl's result, not dd's.
	ShellResult tampered = shellCommand("printf x | dd of=" + dir +
		"/digest.bin bs=1 seek=3 conv=notrunc 2>/dev/null; " + "openssl pkeyutl -verify -pubin -inkey " + dir +
		"/public.pem -rawin -in " + dir + "/digest.bin -sigfile " + dir + "/signature.bin");
	EXPECT_NE(tampered.status, 0) << "openssl checks the signature for real";
}

}  // namespace
}  // namespace wardex::test
