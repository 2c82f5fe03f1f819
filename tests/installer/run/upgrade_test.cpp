// The upgrade flow over the repository directories, its manifest, bundles
// and the clean-up flow.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

namespace wardex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

class Upgrade : public InstallerRun {};

// Follows one --safe run through both halves: files are staged and listed in the manifest while
// the old ones stay in place, then --commit moves them to their targets.
TEST_F(Upgrade, SafeWritesASortedManifestThatCommitApplies)
{
	ASSERT_EQ(install(packageFile(programPackage("foo"))).status, 0);
	offer("foo-2.0.tpk", packageFile(programPackage("foo", v(2, 0))));
	offer("bar-1.0.wpk", packageFile(programPackage("bar")));
	// Neither of these two holds a package, so the clean exit below depends on their being passed
	// over by name.
	offer(".hidden.tpk", "not even a package");
	offer("readme.txt", "not a package name");

	ShellResult r = run("--safe");
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_THAT(r.output, HasSubstr("installed foo-2.0\n"));
	EXPECT_THAT(r.output, HasSubstr("installed bar-1.0\n"));
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo", v(1, 0))) << "nothing is in place before the commit";
	EXPECT_FALSE(exists("/flash/bin/bar"));
	EXPECT_THAT(read("/flash/postlog"), HasSubstr("installed foo-2.0\n"));

	std::string manifest = read("/ram/MANIFEST");
	std::vector<std::string> lines, targets;
	// Takes only lines that end in a newline; an unfinished last line would not be counted.
	for (size_t start = 0, end; (end = manifest.find('\n', start)) != std::string::npos; start = end + 1)
		lines.push_back(manifest.substr(start, end - start));
	for (const std::string& line : lines)
		targets.push_back(line.substr(2, line.find(' ', 2) - 2));
	EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end())) << manifest;
	// The " /" at the end shows that a source path follows the target.
	EXPECT_THAT(manifest, HasSubstr("M /flash/PCKGS_CHANGED /"));
	EXPECT_THAT(manifest, HasSubstr("M /flash/bin/bar /"));
	EXPECT_THAT(manifest, HasSubstr("M /flash/var/pdb/foo/version /"));

	ShellResult commit = run("--commit");
	EXPECT_EQ(commit.status, 0);
	EXPECT_EQ(commit.output, "finishing install... \b \n");
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo", v(2, 0)));
	EXPECT_EQ(read("/flash/bin/bar"), programText("bar", v(1, 0)));
	EXPECT_TRUE(exists("/flash/PCKGS_CHANGED"));
	EXPECT_TRUE(exists("/ram/MANIFEST")) << "commit leaves the manifest";
	// The staged files were moved, not copied, so none is left over.
	EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(Upgrade, CancelDiscardsTheManifestAndWhatItStaged)
{
	ASSERT_EQ(install(packageFile(programPackage("foo"))).status, 0);
	// img carries an image, so its package is kept whole as well as unpacked. It is here to show
	// that cancelling removes staged files but leaves the offered package alone.
	std::string imagePackage = packageFile([] {
		TestPackage p = programPackage("img");
		p.image = true;
		return p;
	}());
	offer("bar-1.0.tpk", packageFile(programPackage("bar")));
	offer("foo-2.0.tpk", packageFile(programPackage("foo", v(2, 0))));
	offer("img-1.0.tpk", imagePackage);
	ASSERT_EQ(run("--safe -q").status, 0);
	EXPECT_EQ(read("/flash/postlog"), "") << "a quiet run keeps no message";
	ASSERT_TRUE(exists("/ram/MANIFEST"));
	// Makes sure something was staged, or the check for no temporary files after --cancel would
	// prove nothing.
	ASSERT_THAT(temporaryFiles(), Not(IsEmpty()));
	EXPECT_EQ(run("-q --cancel").status, 0);
	EXPECT_FALSE(exists("/ram/MANIFEST"));
	EXPECT_FALSE(exists("/flash/bin/bar"));
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo", v(1, 0)));
	EXPECT_THAT(temporaryFiles(), IsEmpty()) << "nothing staged is left on the flash";
	EXPECT_EQ(read("/flash/rw/pckg/img-1.0.tpk"), imagePackage) << "an offered package is not the run's to delete";
	EXPECT_TRUE(exists("/flash/rw/pckg/bar-1.0.tpk"));
}

// The run with --safe wrote "installed" for what it staged; after --cancel
// the postlog ends saying that none of it was installed.
TEST_F(Upgrade, CancelEndsThePostlogWithWhatWasNotInstalled)
{
	ASSERT_EQ(install(packageFile(programPackage("foo"))).status, 0);
	offer("foo-2.0.tpk", packageFile(programPackage("foo", v(2, 0))));
	offer("bar-1.0.tpk", packageFile(programPackage("bar")));
	ASSERT_EQ(run("--safe").status, 0);
	ASSERT_THAT(read("/flash/postlog"), HasSubstr("installed foo-2.0\n"));

	ShellResult r = run("--cancel");
	EXPECT_EQ(r.status, 0);
	// The lines come as bar, then foo, although foo was offered first; the whole output is
	// compared, so the order counts.
	const std::string said = "cancelled bar-1.0: not installed\ncancelled foo-2.0: not installed\n";
	EXPECT_EQ(r.output, said);
	std::string postlog = read("/flash/postlog");
	// Guards the subtraction below, which would wrap around on a postlog shorter than the expected
	// ending.
	ASSERT_GE(postlog.size(), said.size()) << postlog;
	EXPECT_EQ(postlog.substr(postlog.size() - said.size()), said) << postlog;
	// Compares the version number and the blank after it, leaving out the build time. For 1.0 that
	// is "16803328 ", nine characters; the blank rules out a longer number with the same
	// beginning.
	EXPECT_EQ(read("/flash/var/pdb/foo/version").substr(0, std::to_string(v(1, 0)).size() + 1),
		std::to_string(v(1, 0)) + " ")
		<< "the installed version stays";
}

// A --safe run that cannot save its manifest saved nothing: it says so,
// fails, and reports no package as installed.
TEST_F(Upgrade, SafeWithNowhereToSaveTheManifestFailsAndInstallsNothing)
{
	ASSERT_EQ(install(packageFile(programPackage("foo"))).status, 0);
	offer("foo-2.0.tpk", packageFile(programPackage("foo", v(2, 0))));
	// Removed only after foo 1.0 is in place and 2.0 is offered, so the missing manifest folder is
	// the one thing that can fail the run.
	std::filesystem::remove_all(path("/ram"));

	ShellResult r = run("--safe");
	EXPECT_EQ(r.status, 1) << r.output;
	EXPECT_THAT(r.output, HasSubstr("ERROR: could not write " + path("/ram/MANIFEST") + ": "));
	EXPECT_THAT(r.output, Not(HasSubstr("installed foo-2.0"))) << r.output;
	EXPECT_THAT(read("/flash/postlog"), Not(HasSubstr("installed foo-2.0")));
	EXPECT_EQ(read("/flash/var/pdb/foo/version").substr(0, std::to_string(v(1, 0)).size() + 1),
		std::to_string(v(1, 0)) + " ")
		<< "the installed version stays";
}

// aaa is sound and goes first, so its absence afterwards shows that the failure of zzz undid work
// already done in the same run.
TEST_F(Upgrade, BrokenSecondCandidateRollsBothBack)
{
	ASSERT_EQ(install(packageFile(programPackage("base"))).status, 0);
	TestPackage good = programPackage("aaa");
	TestPackage broken = programPackage("zzz");
	broken.signature = SignatureForm::BadEdDsa;
	broken.version = v(7, 5);
	broken.deps = {{"aaa"}};  // installed after aaa
	// Installing base left this marker. With it gone, the check at the end speaks for the failed
	// run alone.
	std::filesystem::remove(path("/flash/PCKGS_CHANGED"));
	offer("aaa.tpk", packageFile(good));
	offer("zzz.tpk", packageFile(broken));
	ShellResult r = run("");
	// A run over the repository ends with 0 even when a candidate is broken; the failure shows in
	// the output. The same fault on standard input gives 1.
	EXPECT_EQ(r.status, 0);
	EXPECT_THAT(r.output, HasSubstr("ERROR: installation of zzz-7.5 failed: broken package"));
	EXPECT_FALSE(exists("/flash/bin/aaa"));
	EXPECT_FALSE(exists("/flash/var/pdb/aaa"));
	EXPECT_FALSE(exists("/flash/PCKGS_CHANGED"));
	EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(Upgrade, DownloadFolderWinsUnlessIgnoredAndEmptyFallsBack)
{
	std::filesystem::create_directories(path("/rw/pckg/.download"));
	// A file name need not match the package inside: b.tpk holds fromflash, and that is the name
	// it is installed under.
	offer("b.tpk", packageFile(programPackage("fromflash")));
	ASSERT_EQ(run("-q").status, 0);
	EXPECT_TRUE(exists("/flash/bin/fromflash")) << "an empty download folder falls back";

	offer("a.tpk", packageFile(programPackage("downloaded")), "/rw/pckg/.download/");
	// The file is empty: its presence is enough to set the download folder aside, and the run
	// turns to /flash/rw/pckg/ again.
	put("/rw/pckg/.download/IGNORE", "");
	offer("c.tpk", packageFile(programPackage("second", v(1, 1))));
	ASSERT_EQ(run("-q").status, 0);
	EXPECT_FALSE(exists("/flash/bin/downloaded"));
	EXPECT_TRUE(exists("/flash/bin/second"));
}

TEST_F(Upgrade, WhatIsNotAPlainFileAmongThePackagesIsPassedOverWithOneLine)
{
	offer("good.tpk", packageFile(programPackage("good")));
	put("/outside/linked.tpk", packageFile(programPackage("linked")));
	// The link points to the host's full path, so it does resolve to a sound package. It is passed
	// over for being a link, not for being broken.
	std::filesystem::create_symlink(path("/outside/linked.tpk"), path("/flash/rw/pckg/link.tpk"));
	// Nobody ever writes to these: an open that waited would wait for ever.
	ASSERT_EQ(::mkfifo(path("/flash/rw/pckg/fifo.tpk").c_str(), 0644), 0);
	// This folder is looked through in the same run, and its warning gives the full path where the
	// others give the bare file name.
	std::filesystem::create_directories(path("/rw/pckg/.images"));
	ASSERT_EQ(::mkfifo(path("/rw/pckg/.images/fifo").c_str(), 0644), 0);
	// timeout: on a regression, a failure rather than a run that never ends.
	ShellResult r = run("", "timeout 60");
	EXPECT_EQ(r.status, 0) << r.output;
	const char* lines[] = {"WARNING: passed over fifo.tpk: not a plain file\n",
		"WARNING: passed over link.tpk: a symbolic link\n",
		"WARNING: passed over /rw/pckg/.images/fifo: not a plain file\n"};
	for (const char* line : lines)
		EXPECT_THAT(r.output, HasSubstr(line));
	// Each must be mentioned exactly once in the whole output. The third name keeps its folder,
	// since "fifo" alone would also match the line about fifo.tpk.
	for (const char* name : {"fifo.tpk", "link.tpk", ".images/fifo"}) {
		size_t count = 0;
		for (size_t at = r.output.find(name); at != std::string::npos; at = r.output.find(name, at + 1))
			count++;
		EXPECT_EQ(count, 1u) << name << " in\n" << r.output;
	}
	EXPECT_TRUE(exists("/flash/bin/good")) << r.output;
	EXPECT_FALSE(exists("/flash/bin/linked"));
	EXPECT_TRUE(exists("/outside/linked.tpk"));
}

// Exit codes tell the cases apart: 0 for a whole bundle, 2 when a member is broken, 3 when there
// are no members.
TEST_F(Upgrade, BundleIsInstalledOnlyWhole)
{
	TestPackage one = programPackage("one");
	TestPackage two = programPackage("two");
	// The last argument names the members disabled by default; their files go below /flash/x/NAME/
	// instead of /flash/.
	ShellResult r = install(bundleFile("suite", v(1, 0), {one, two}, {"two"}));
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(exists("/flash/bin/one"));
	EXPECT_TRUE(exists("/flash/x/two/bin/two")) << "a member installed disabled by default";
	EXPECT_EQ(read("/flash/var/pdb/one/bundle"), "suite\n");
	EXPECT_TRUE(exists("/flash/var/pdb/suite"));
	EXPECT_FALSE(exists("/flash/var/pdb/suite/files")) << "a bundle record has no files list";

	TestPackage three = programPackage("three");
	TestPackage four = programPackage("four");
	// three is sound and four is not, so the checks on three show that a good member is not kept
	// without the rest.
	four.signedPackage = false;
	ShellResult broken = install(bundleFile("other", v(1, 0), {three, four}));
	EXPECT_EQ(broken.status, 2);
	EXPECT_FALSE(exists("/flash/bin/three"));
	EXPECT_FALSE(exists("/flash/var/pdb/other"));
	EXPECT_THAT(temporaryFiles(), IsEmpty());

	ShellResult empty = install(bundleFile("hollow", v(1, 0), {}));
	EXPECT_EQ(empty.status, 3);
}

TEST_F(Upgrade, BundleStaysAcrossRunsAndOneWithoutItsImageIsRefused)
{
	ASSERT_EQ(install(bundleFile("suite", v(1, 0), {programPackage("one")})).status, 0);
	// The final false leaves the image out of the bundle. It is refused as a broken package with
	// 1, not with the 2 of a bundle whose member is broken.
	ShellResult loose = install(bundleFile("loose", v(1, 0), {programPackage("five")}, {}, false));
	EXPECT_EQ(loose.status, 1);
	EXPECT_THAT(loose.output, HasSubstr("ERROR: installation of loose-1.0 failed: broken package"));
	EXPECT_FALSE(exists("/flash/bin/five"));
	EXPECT_FALSE(exists("/flash/var/pdb/five"));
	EXPECT_FALSE(exists("/flash/var/pdb/loose"));

	// No package is offered, so this run only goes over what is installed. It must neither drop
	// the member of suite nor pick up anything of the refused bundle.
	ShellResult next = run("-q");
	EXPECT_EQ(next.status, 0) << next.output;
	EXPECT_EQ(read("/flash/bin/one"), programText("one", v(1, 0))) << "a member of an installed bundle stays";
	EXPECT_TRUE(exists("/flash/var/pdb/one/version"));
	EXPECT_TRUE(exists("/flash/var/pdb/suite/image"));
	EXPECT_FALSE(exists("/flash/bin/five"));
	EXPECT_THAT(run("--show").output, Not(HasSubstr("five")));
}

// Two things save a package here: its name, as for the first three, or requiring a recent enough
// system. other has neither.
TEST_F(Upgrade, CleanupKeepsTheListedAndNewSystemPackages)
{
	for (const char* name : {"wardex", "disk-drivers", "system", "other"})
		ASSERT_EQ(install(packageFile(programPackage(name, v(7, 2)))).status, 0) << name;
	TestPackage fresh = programPackage("fresh");
	// 0x03166600 is 3.22 and the 0x03146600 of stale is 3.20, so the limit lies above 3.20 and not
	// above 3.22. What counts is the version a package requires; the installed system is 7.2 for
	// both.
	fresh.deps = {{"system", 0x03166600}};
	ASSERT_EQ(install(packageFile(fresh)).status, 0);
	TestPackage stale = programPackage("stale");
	stale.deps = {{"system", 0x03146600}};
	ASSERT_EQ(install(packageFile(stale)).status, 0);

	ShellResult r = run("--cleanup --safe");
	EXPECT_EQ(r.status, 0) << r.output;
	for (const char* kept : {"wardex", "disk-drivers", "system", "fresh"})
		EXPECT_TRUE(exists(std::string("/flash/bin/") + kept)) << kept;
	for (const char* gone : {"other", "stale"}) {
		EXPECT_FALSE(exists(std::string("/flash/bin/") + gone)) << gone;
		EXPECT_FALSE(exists(std::string("/flash/var/pdb/") + gone)) << gone;
	}
	EXPECT_FALSE(exists("/ram/MANIFEST")) << "--safe after --cleanup is not read";
}

TEST_F(Upgrade, UsageAndExitCodes)
{
	const std::string usage = "usage: installer [-q] [-r <root>] [-]\n"
							  "       installer [-q] [-r <root>] [--safe] [-down] [--reinstall] [-]\n";
	// A wrong option prints the usage but still exits with 0. In the --reinstall row the line
	// about resuming comes out before the unknown option is reported, so the usage is not at the
	// start there.
	struct Case {
		const char* args;
		int status;
		std::string output;  // the whole output, or with the usage its start
		bool usage;
	} cases[] = {
		{"-r", 0, usage, true},
		{"--bogus -", 0, usage, true},
		{"-q --cancel", 0, "", false},
		{"--reinstall --bogus", 0, "\nResuming upgrade...\n" + usage, true},
		{"--commit", 0, "finishing install... \b \n", false},
		{"-b --force --noupgrade -i -q", 0, "", false},
	};
	for (const Case& c : cases) {
		ShellResult r = run(c.args);
		EXPECT_EQ(r.status, c.status) << c.args;
		// With the usage only the beginning is compared, so text may be added after these two
		// lines without touching the test.
		EXPECT_EQ(c.usage ? r.output.substr(0, c.output.size()) : r.output, c.output) << c.args;
	}
	EXPECT_FALSE(exists("/flash/PCKGS_CHANGED"));
	// Linux looks the path up before it checks the right to chroot, so an ordinary user gets this
	// same message and the test needs no privileges.
	ShellResult failed = run("-r /nonexistent-root-of-this-test");
	EXPECT_NE(failed.status, 0);
	EXPECT_THAT(failed.output, HasSubstr("chroot: No such file or directory"));
}

// What a reader of --help needs to run it: every option, the environment
// variable that decides which packages install, and the folder a fresh root
// must have.
TEST_F(Upgrade, HelpListsEveryOptionTheArchVariableAndTheDatabaseFolder)
{
	ShellResult r = run("--help");
	EXPECT_EQ(r.status, 0);
	// The newline and two blanks in front tie each option to the start of its own line, so a
	// mention in running text does not count.
	for (const char* said :
		{"\n  -            install one package read from standard input\n", "\n  -q ", "\n  -r <root> ", "\n  --safe ",
			"\n  --commit ", "\n  --cancel ", "\n  --show ", "\n  --cleanup ", "\n  -down ", "\n  --reinstall ",
			"environment variable\narch (default i386)", "/flash/var/pdb/ must exist", "/ram/ too for --safe"})
		EXPECT_THAT(r.output, HasSubstr(said)) << r.output;
}

}  // namespace
}  // namespace wardex::test
