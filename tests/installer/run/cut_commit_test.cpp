// A commit cut short (the run killed just before its k-th move, as a power
// loss would stop it) and what the next run makes of it; temporaries that no
// manifest will move; write errors that do stop a commit.
#include "tests/installer/run/installer_run.h"

#include <gmock/gmock.h>

#include <csignal>

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Two names are in both versions, lib/old is only in the old one and share/new only in the new
// one, so the upgrade has to replace, delete and create files.
const std::vector<std::string> kOldFiles = {"bin/foo", "etc/foo.conf", "lib/old"};
const std::vector<std::string> kNewFiles = {"bin/foo", "etc/foo.conf", "share/new"};
constexpr const char* kFinishing = "finishing the changes of an earlier run that was cut short\n";

// The kill tests cut at move 1, then 2 and so on, each time on a device built anew, until a run
// gets through without being killed. That way each move gets its turn without the test knowing how
// many there are.
class CutCommit : public InstallerRun {
protected:
	// foo at `version`, one file of its own text for each name.
	static std::string fooFile(uint32_t version, const std::vector<std::string>& names)
	{
		// Each text is made from the file's name and the version, so a file left from the other
		// version, or moved to the wrong name, does not compare equal.
		TestPackage p = programPackage("foo", version);
		p.files.clear();
		for (const std::string& name : names)
			p.files.push_back({name, programText("foo " + name, version), 0100644});
		return packageFile(p);
	}
	static std::string killedAt(unsigned move) { return "WARDEX_INSTALLER_KILL_BEFORE_MOVE=" + std::to_string(move); }
	// A shell gives 128 + 9 = 137 for a child that SIGKILL ended; -1 is taken as killed as well.
	static bool killed(const ShellResult& r) { return r.status == -1 || r.status == 128 + SIGKILL; }

	// A device with foo 1.0 installed and nothing else.
	void deviceWithOldFoo() const
	{
		for (const char* dir : {"/flash", "/ram", "/rw"})
			fs::remove_all(path(dir));
		fs::create_directories(path("/flash/var/pdb"));
		fs::create_directories(path("/ram"));
		ShellResult r = install(fooFile(v(1, 0), kOldFiles));
		ASSERT_EQ(r.status, 0) << r.output;
	}
	// foo 2.0 recorded, every file of it in place and none of 1.0's own.
	void expectNewFoo(const std::string& what) const
	{
		EXPECT_EQ(read("/flash/var/pdb/foo/version"), std::to_string(v(2, 0)) + " 1700000000\n") << what;
		EXPECT_EQ(read("/flash/var/pdb/foo/files"), "bin/foo\netc/foo.conf\nshare/new\n") << what;
		for (const std::string& name : kNewFiles)
			EXPECT_EQ(read("/flash/" + name), programText("foo " + name, v(2, 0))) << what << ": " << name;
		EXPECT_FALSE(exists("/flash/lib/old")) << what;
		EXPECT_TRUE(exists("/flash/PCKGS_CHANGED")) << what;
		EXPECT_THAT(temporaryFiles(), IsEmpty()) << what;
		EXPECT_FALSE(exists("/flash/var/pdb/.commit")) << what << ": the journal of a finished commit is gone";
	}
};

TEST_F(CutCommit, CommitKilledAtAnyMoveIsFinishedByTheNextCommit)
{
	unsigned kills = 0;
	// 30 only bounds the loop; the break below is the usual way out.
	for (unsigned move = 1; move < 30; ++move) {
		std::string what = "killed before move " + std::to_string(move);
		deviceWithOldFoo();
		offer("foo-2.0.tpk", fooFile(v(2, 0), kNewFiles));
		// Staging runs without the kill setting, so the moves are counted from the start of the
		// commit itself.
		ASSERT_EQ(run("--safe -q").status, 0) << what;
		ShellResult cut = run("--commit", killedAt(move));
		if (!killed(cut)) {
			EXPECT_EQ(cut.status, 0) << what << "\n" << cut.output;
			break;  // a run with fewer moves than that
		}
		++kills;
		ShellResult again = run("--commit");
		EXPECT_EQ(again.status, 0) << what << "\n" << again.output;
		EXPECT_THAT(again.output, Not(HasSubstr("ERROR"))) << what;
		expectNewFoo(what);
		EXPECT_EQ(run("--commit").status, 0) << what << ": and every later commit";
		expectNewFoo(what + ", committed once more");
	}
	// Three files, the database's version, deps and files, the change marker.
	EXPECT_GE(kills, 7u);
}

// No manifest is prepared here: the package comes on standard input, and the run that finishes the
// work is a plain one that is handed nothing to install.
TEST_F(CutCommit, StdinInstallKilledAtAnyMoveIsFinishedByTheNextRun)
{
	unsigned kills = 0;
	for (unsigned move = 1; move < 30; ++move) {
		std::string what = "killed before move " + std::to_string(move);
		deviceWithOldFoo();
		std::string package = fooFile(v(2, 0), kNewFiles);
		ShellResult cut = install(package, "", killedAt(move));
		if (!killed(cut)) {
			EXPECT_EQ(cut.status, 0) << what << "\n" << cut.output;
			break;
		}
		++kills;
		ShellResult next = run("");
		EXPECT_EQ(next.status, 0) << what << "\n" << next.output;
		EXPECT_THAT(next.output, HasSubstr(kFinishing)) << what << ": the operator is told";
		EXPECT_THAT(read("/flash/postlog"), HasSubstr(kFinishing)) << what;
		expectNewFoo(what);
		EXPECT_EQ(read("/flash/var/pdb/image"), package) << what << ": the received copy stays";
		EXPECT_THAT(run("").output, Not(HasSubstr(kFinishing))) << what << ": told once";
	}
	// Without this lower bound, a kill setting that had no effect would end the loop at its first
	// pass and leave the recovery untested.
	EXPECT_GE(kills, 7u);
}

TEST_F(CutCommit, StagedFilesThatNoManifestMovesAreDeletedAtTheNextStart)
{
	deviceWithOldFoo();
	offer("foo-2.0.tpk", fooFile(v(2, 0), kNewFiles));
	ASSERT_EQ(run("--safe -q").status, 0);
	ASSERT_THAT(temporaryFiles(), Not(IsEmpty()));
	// With the offered file gone, only the manifest still asks for foo 2.0, so the commit below
	// has to work from the files staged for it.
	fs::remove(path("/flash/rw/pckg/foo-2.0.tpk"));
	ShellResult between = install(packageFile(programPackage("bar")));
	ASSERT_EQ(between.status, 0) << between.output;
	EXPECT_THAT(temporaryFiles(), Not(IsEmpty())) << "what the manifest moves waits for the commit";
	ShellResult commit = run("--commit");
	EXPECT_EQ(commit.status, 0) << commit.output;
	expectNewFoo("committed after another run");

	offer("foo-3.0.tpk", fooFile(v(3, 0), kNewFiles));
	ASSERT_EQ(run("--safe -q").status, 0);
	ASSERT_THAT(temporaryFiles(), Not(IsEmpty()));
	fs::remove(path("/ram/MANIFEST"));  // as a power loss empties /ram
	// A run with --show is enough to clear the leftovers, and the installed foo stays at 2.0.
	EXPECT_EQ(run("--show").status, 0);
	EXPECT_THAT(temporaryFiles(), IsEmpty()) << "no manifest will ever move them";
	EXPECT_EQ(read("/flash/bin/foo"), programText("foo bin/foo", v(2, 0)));
	EXPECT_FALSE(exists("/flash/var/pdb/.staged")) << "nothing is staged any more";
}

TEST_F(CutCommit, RealWriteErrorsStopWithTheirOwnTextAndRecordNothing)
{
	// A file cannot be renamed over a directory, and this holds for root too, whom a missing write
	// permission would not stop.
	const std::string directoryInTheWay = "ERROR: could not write /flash/bin/bar: Is a directory\n";
	struct Case {
		const char* what;
		bool safeFirst;  // staged with --safe, the error met by --commit
		std::string args;
		bool fromStdin;
	} cases[] = {
		{"upgrade", false, "", false},
		{"standard input", false, "", true},
		{"commit of a manifest", true, "--commit", false},
	};
	std::string package = packageFile(programPackage("bar"));
	for (const Case& c : cases) {
		deviceWithOldFoo();
		// Staging must come before the directory is put in the way, so that the commit, not
		// --safe, meets the error.
		if (c.safeFirst) {
			offer("bar-1.0.tpk", package);
			ASSERT_EQ(run("--safe").status, 0) << c.what;
		}
		// The file inside shows afterwards that the directory was neither emptied nor replaced.
		put("/flash/bin/bar/keep", "a directory where the program goes");
		if (!c.safeFirst && !c.fromStdin)
			offer("bar-1.0.tpk", package);
		ShellResult r = c.fromStdin ? install(package) : run(c.args);
		EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
		EXPECT_THAT(r.output, HasSubstr(directoryInTheWay)) << c.what;
		EXPECT_THAT(read("/flash/postlog"), HasSubstr(directoryInTheWay)) << c.what;
		if (!c.safeFirst) {
			EXPECT_THAT(read("/flash/postlog"), Not(HasSubstr("installed bar"))) << c.what;
		}
		EXPECT_FALSE(exists("/flash/var/pdb/bar")) << c.what;
		EXPECT_EQ(read("/flash/bin/bar/keep"), "a directory where the program goes") << c.what;
		// With neither temporaries nor a journal left, a later run has nothing to finish: the
		// failed change is dropped, not postponed.
		EXPECT_THAT(temporaryFiles(), IsEmpty()) << c.what;
		EXPECT_FALSE(exists("/flash/var/pdb/.commit")) << c.what;
	}
}

}  // namespace
}  // namespace wardex::test
