// Which signature a package must carry: by version, by name, and everywhere
// once the device insists on the Ed25519 form.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;

class SignatureLevel : public InstallerRun {};

// Runs every row on an emptied flash, so that neither the record nor the marker files of one row
// can satisfy or spoil the checks of the next.
TEST_F(SignatureLevel, PackagesNeedTheFormOfTheirVersion)
{
	// A version packs major, minor, a letter and a number into one byte each: 0x062E6608 is 6, 46,
	// 'f' (0x66, a final release) and 8, while 0x07016204 has 'b' (0x62) for a beta. The rows sit
	// on both sides of a limit: Curve is enough for 6.46.8 and 7.1beta3 but no longer for 6.46.9
	// and 7.1beta4.
	struct Case {
		const char* name;
		uint32_t version;
		SignatureForm form;
		bool secure;
		bool installed;
	} cases[] = {
		{"foo", 0x062E6608, SignatureForm::Curve, false, true},   // 6.46.8
		{"foo", 0x062E6609, SignatureForm::Curve, false, false},  // 6.46.9
		{"foo", 0x062E6609, SignatureForm::EdDsa, false, true},
		{"foo", 0x062F0000, SignatureForm::Curve, false, true},   // 6.47
		{"foo", 0x06306601, SignatureForm::Curve, false, false},  // 6.48.1
		{"foo", 0x07016203, SignatureForm::Curve, false, true},   // 7.1beta3
		{"foo", 0x07016204, SignatureForm::Curve, false, false},  // 7.1beta4
		{"foo", 0x07016204, SignatureForm::Both, false, true},
		{"foo", 0x07016204, SignatureForm::BadEdDsa, false, false},
		{"foo", 0x062E6608, SignatureForm::Curve, true, false},
		{"foo", 0x062E6608, SignatureForm::EdDsa, true, true},
		{"branding", 0x07106601, SignatureForm::Curve, false, true},
		{"branding", 0x07106601, SignatureForm::Curve, true, false},
	};
	for (const Case& c : cases) {
		std::string what = std::string(c.name) + " " + std::to_string(c.version) + " form " +
			std::to_string(int(c.form)) + (c.secure ? " secure" : "");
		std::filesystem::remove_all(path("/flash"));
		std::filesystem::create_directories(path("/flash/var/pdb"));
		// This marker lies outside /flash, so emptying the flash does not clear it, and a secure
		// row would otherwise carry over into the next.
		std::filesystem::remove(path("/ram/SECURE"));
		if (c.secure)
			put("/ram/SECURE", "");
		TestPackage p = samplePackage(c.name, c.version);
		p.signature = c.form;
		ShellResult r = install(packageFile(p));
		EXPECT_EQ(r.status, c.installed ? 0 : 1) << what << "\n" << r.output;
		EXPECT_EQ(exists(std::string("/flash/var/pdb/") + c.name + "/version"), c.installed) << what;
		if (!c.installed) {
			EXPECT_THAT(r.output, HasSubstr("failed: broken package")) << what;
		}
		// Only a branding package that was really installed leaves the two markers; a refused one
		// must leave neither.
		bool branding = std::string(c.name) == "branding" && c.installed;
		EXPECT_EQ(exists("/flash/UPGRADED"), branding) << what;
		EXPECT_EQ(exists("/flash/BRANDING_INSTALLED"), branding) << what;
	}
}

TEST_F(SignatureLevel, UnsignedPackageAndPartsAfterTheSignatureAreBroken)
{
	TestPackage unsignedPackage = samplePackage();
	unsignedPackage.signedPackage = false;
	TestPackage trailing = samplePackage();
	trailing.after = {{77, "extra"}};
	TestPackage allowedTail = samplePackage();
	allowedTail.after = {{16, "i386"}, {3, ""}};
	EXPECT_EQ(install(packageFile(unsignedPackage)).status, 1);
	EXPECT_EQ(install(packageFile(trailing)).status, 0) << "a part the installer does not want is passed over";
	// The package before was installed as foo 1.2.1; without this the next one would meet its own
	// version already on record.
	std::filesystem::remove_all(path("/flash/var/pdb/foo"));
	TestPackage deps = samplePackage();
	// Built by count because a literal "\0\0" would end at its first zero and give an empty part,
	// which is the allowed case.
	deps.after = {{3, std::string(2, '\0')}};
	ShellResult r = install(packageFile(deps));
	EXPECT_EQ(r.status, 1) << "a non-empty dependency part after the signature";
	EXPECT_THAT(r.output, HasSubstr("ERROR: installation of foo-1.2.1 failed: broken package"));
	r = install(packageFile(allowedTail));
	EXPECT_EQ(r.status, 0) << "an architecture and an empty dependency part may follow\n" << r.output;
}

}  // namespace
}  // namespace wardex::test
