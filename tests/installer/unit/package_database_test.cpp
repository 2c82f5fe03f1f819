/*
 * Covers how package data gets into and out of the database, which has one folder per package
 * below /flash/var/pdb. Package headers are read through a PackageReader, while openRepository
 * fills the installed list of the shared context from text files or from an image. Saving and
 * uninstalling only schedule work in a FileTransaction, so the tests commit before they look at
 * the disk. The base fixture empties the context and supplies a root for each test.
 */
#include "installer/file_transaction.h"

#include "tests/installer/package_maker/test_package.h"
#include "tests/installer/unit/installer_context.h"
#include "tests/support/log_files.h"

#include "archive/package_reader.h"

#include <gmock/gmock.h>

#include <sstream>

namespace installer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using wardex::test::PackageBuilder;

class PackageDatabaseTest : public InstallerContextTest {
protected:
	void loadAll()
	{
		// The load may print messages; they are captured and thrown away to keep the test output
		// readable.
		testing::internal::CaptureStdout();
		context.openRepository(true, "i386");
		testing::internal::GetCapturedStdout();
	}
};

// Puts the given header bytes in part 1 and an architecture in part 16, and moves to the header
// before readHeader takes over. The object is returned even when reading fails, so read has to be
// checked first.
std::unique_ptr<PackageInfo> headerOf(const std::string& headerBytes, bool& read)
{
	PackageBuilder builder;
	builder.part(1, headerBytes).part(16, "mipsbe");
	std::istringstream source(builder.bytes());
	zt::PackageReader parts(source, false);
	parts.wantedParts() = {1, 16};
	parts.nextPart();
	auto info = std::make_unique<PackageInfo>();
	read = info->readHeader(parts);
	return info;
}

TEST_F(PackageDatabaseTest, HeaderOfExactly32BytesHasNoFlags)
{
	std::string header = wardex::test::headerPart("sixteen-letters!", 0x01026601, 77, 5);
	bool read = false;
	std::unique_ptr<PackageInfo> whole = headerOf(header, read);
	EXPECT_TRUE(read);
	EXPECT_EQ(whole->name, "sixteen-letters!") << "a 16-character name fills the field without a NUL";
	EXPECT_EQ(whole->flags, 5u);
	EXPECT_EQ(whole->architecture, "mipsbe") << "the part after the header is still read";

	// The flags come after the first 32 bytes, so cutting there loses the 5 and leaves 0, while
	// the build time of 77 survives. One byte less and the whole header is refused.
	std::unique_ptr<PackageInfo> shorter = headerOf(header.substr(0, 32), read);
	EXPECT_TRUE(read);
	EXPECT_EQ(shorter->flags, 0u);
	EXPECT_EQ(shorter->buildTime, 77u);
	EXPECT_EQ(shorter->architecture, "mipsbe");

	headerOf(header.substr(0, 31), read);
	EXPECT_FALSE(read);
}

TEST_F(PackageDatabaseTest, LoadsTextFilesOfADirectory)
{
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/plain/version", "16934401 99\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/plain/files", "bin/plain\nflash/etc/old-form\n\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/member/version", "1 2\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/member/files", ""));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/member/bundle", "gone-bundle\n"));
	// An unreadable version does not hide the package: broken is still listed, but marked for
	// uninstalling.
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/broken/version", "not numbers\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/broken/files", ""));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/a_b.c/version", "1 2\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/a_b.c/files", ""));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/a_b.c/disabled", "auto\n"));
	// The schedule of a_b.c is found under abc, its name without the "_" and the ".".
	ASSERT_TRUE(root.writeFile("/ram/pdb/abc/schedule", "enable now\n"));
	loadAll();

	InstalledPackage* plain = context.findInstalled("plain");
	ASSERT_NE(plain, nullptr);
	// Versions are stored as decimal numbers: 16934401 is 0x01026601.
	EXPECT_EQ(plain->version, 16934401u);
	EXPECT_EQ(plain->buildTime, 99u);
	EXPECT_THAT(plain->deps, IsEmpty());
	EXPECT_EQ(plain->action, InstalledPackage::kNone);
	EXPECT_FALSE(plain->isBundle);
	EXPECT_THAT(plain->installedFiles, ElementsAre("/flash/bin/plain", "/flash/etc/old-form"));

	EXPECT_EQ(context.findInstalled("member")->action, InstalledPackage::kUninstall) << "its bundle's image is gone";
	EXPECT_EQ(context.findInstalled("broken")->action, InstalledPackage::kUninstall);
	InstalledPackage* scheduled = context.findInstalled("a_b.c");
	EXPECT_TRUE(scheduled->disabled);
	EXPECT_EQ(scheduled->action, InstalledPackage::kEnable);
	EXPECT_TRUE(scheduled->userForced);
}

// The folder holds nothing but the image, so the version and the note can only come from the
// header inside it.
TEST_F(PackageDatabaseTest, ImageInTheDatabaseGivesTheHeader)
{
	wardex::test::TestPackage image;
	image.name = "imaged";
	image.version = 0x07016601;
	image.note = "the note";
	image.image = true;
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/imaged/image", wardex::test::packageFile(image)));
	loadAll();
	InstalledPackage* p = context.findInstalled("imaged");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->version, 0x07016601u);
	EXPECT_EQ(p->note, "the note");
	EXPECT_FALSE(p->isBundle);
}

// Saving brings the whole entry in line with the object: the provides file goes because foo
// provides nothing, and enabled goes because foo is disabled. No bundle file is made for a package
// without one.
TEST_F(PackageDatabaseTest, SaveWritesTheEntryAndRemovesWhatNoLongerHolds)
{
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/foo/provides", "old 0 0 0\n"));
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/foo/enabled", "user\n"));
	InstalledPackage& foo = add("foo", 0x01026601);
	foo.buildTime = 5;
	foo.deps = {{"system", 0x07006600, 0, 0}};
	foo.conflicts = {{"bar", 0, 0, 0}};
	foo.installedFiles = {"/flash/bin/foo", "/flash/x/foo/etc/a"};
	foo.disabled = true;
	FileTransaction t;
	ASSERT_TRUE(foo.save(t));
	t.commit(false);
	auto read = [&](const std::string& file) { return wardex::test::fileText(root("/flash/var/pdb/foo/" + file)); };
	EXPECT_EQ(read("version"), "16934401 5\n");
	// A line has the name, the lower and the upper bound, without the fourth field; 0x07006600 is
	// 117466624 and 0 stays as the upper bound.
	EXPECT_EQ(read("deps"), "system 117466624 0\n");
	EXPECT_EQ(read("conflicts"), "bar 0 0\n");
	EXPECT_EQ(read("files"), "bin/foo\nx/foo/etc/a\n");
	EXPECT_EQ(read("disabled"), "auto\n");
	EXPECT_FALSE(std::filesystem::exists(root("/flash/var/pdb/foo/provides")));
	EXPECT_FALSE(std::filesystem::exists(root("/flash/var/pdb/foo/enabled")));
	EXPECT_FALSE(std::filesystem::exists(root("/flash/var/pdb/foo/bundle")));
}

TEST_F(PackageDatabaseTest, UninstallRemovesOnlyFilesBelowTheFlash)
{
	ASSERT_TRUE(root.writeFile("/flash/var/pdb/foo/version", "1 2\n"));
	// Three of the four lines would lead out of /flash once the ".." is resolved: to /etc/passwd,
	// /etc/group and /x.
	ASSERT_TRUE(
		root.writeFile("/flash/var/pdb/foo/files", "bin/foo\n../etc/passwd\n/flash/../etc/group\nbin/../../x\n"));
	ASSERT_TRUE(root.writeFile("/flash/bin/foo", "x"));
	ASSERT_TRUE(root.writeFile("/etc/passwd", "keep"));
	ASSERT_TRUE(root.writeFile("/etc/group", "keep"));
	ASSERT_TRUE(root.writeFile("/x", "keep"));
	loadAll();
	FileTransaction t;
	context.findInstalled("foo")->uninstall(t);
	// The targets are compared before the commit, which shows that the outside paths were never
	// scheduled and did not merely fail to be deleted.
	std::vector<std::string> targets;
	for (const auto& [target, operation] : t.operations())
		targets.push_back(target);
	EXPECT_THAT(targets, ElementsAre("/flash/bin/foo", "/flash/var/pdb/foo/"));
	t.commit(false);
	EXPECT_TRUE(std::filesystem::exists(root("/etc/passwd")));
	EXPECT_TRUE(std::filesystem::exists(root("/etc/group")));
	EXPECT_TRUE(std::filesystem::exists(root("/x")));
	EXPECT_FALSE(std::filesystem::exists(root("/flash/bin/foo")));
}

}  // namespace
}  // namespace installer
