// installer: installs, upgrades, enables, disables and removes signed
// packages; one run is one file transaction, committed at its end, saved as a
// manifest (--safe) or rolled back.
#include "installer/command_line.h"
#include "installer/file_transaction.h"
#include "installer/installer.h"
#include "installer/manifest_packages.h"
#include "installer/router_paths.h"
#include "installer/staged_files.h"

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace installer {
namespace {

constexpr int kNoSpaceExit = 28;

void createChangedMarker(FileTransaction& t) { std::ofstream marker = t.createFile(kChangedMarker, 1, 0); }

// A commit that could not write everything has put nothing on record; the
// run has failed, for want of space when that is what the write lacked. A
// link in the way is named as the install refuses one; `remedy` follows it.
int commitFailure(Installer& context, const FileTransaction& t, const char* remedy = "")
{
	const char* target = t.failedTarget().c_str();
	if (!t.failedLink().empty())
		context.error("could not write %s: %s is a symbolic link that no package made; %s is not written through it%s",
			target, t.failedLink().c_str(), target, remedy);
	else
		context.error("could not write %s: %s", target, std::strerror(t.failedError()));
	return t.failedError() == ENOSPC ? kNoSpaceExit : 1;
}

int commitManifest(bool quiet)
{
	FileTransaction t;
	t.loadManifest(kManifest);
	Installer::print("finishing install... ");
	// Refused before anything changes: the manifest stays, and so do the
	// files it moves, for a commit once the link is gone.
	bool blocked = t.blockedByLink();
	bool committed = !blocked && t.commit(true);
	Installer::print("\b \n");
	Installer& context = Installer::instance();
	context.quiet = quiet;
	if (committed)
		return 0;
	int exitCode = commitFailure(context, t,
		blocked ? "; remove the link and commit again (--commit), or cancel (--cancel)" : "");
	// The staging run already wrote "installed" there; the failure follows it.
	context.savePostlog();
	return exitCode;
}

// A commit that an earlier run began and did not end (a power loss, a kill)
// left the device with part of the new files: it is finished before
// anything else, and the operator told, now, in case this run ends early.
void finishCutCommit(Installer& context)
{
	FileTransaction t;
	if (!t.loadManifest(kCommitJournal)) {
		std::remove(hostPath(kCommitJournal).c_str());
		return;
	}
	context.inform("finishing the changes of an earlier run that was cut short");
	if (!t.commit(false))
		commitFailure(context, t);
	context.savePostlog();
	context.messages.clear();
}

// The run that saved the manifest wrote "installed" for its packages to the
// postlog; what it staged is discarded now, and the postlog says so last.
int cancelManifest(bool quiet)
{
	FileTransaction t;
	t.loadManifest(kManifest);
	std::vector<std::string> discarded = packagesRecordedBy(t);
	t.rollback();
	std::remove(hostPath(kManifest).c_str());
	Installer& context = Installer::instance();
	context.quiet = quiet;
	for (const std::string& name : discarded)
		context.inform("cancelled %s: not installed", name.c_str());
	context.savePostlog();
	return 0;
}

// The received copy's writer: notes a write that did not take every byte
// (a flash that ran full), and takes nothing more after it.
class CheckedCopy : public std::streambuf {
public:
	explicit CheckedCopy(std::streambuf& file) : file_(file) {}
	bool failed() const { return failed_; }

protected:
	std::streamsize xsputn(const char* bytes, std::streamsize count) override
	{
		std::streamsize written = failed_ ? 0 : file_.sputn(bytes, count);
		failed_ = written != count;
		return written;
	}
	int_type overflow(int_type c) override
	{
		if (traits_type::eq_int_type(c, traits_type::eof()))
			return traits_type::not_eof(c);
		char byte = traits_type::to_char_type(c);
		return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
	}

private:
	std::streambuf& file_;
	bool failed_ = false;
};

int stdinFlow(Installer& context, FileTransaction& t, const CommandLine& line)
{
	std::filebuf image;
	if (!image.open(hostPath(kReceivedImage), std::ios::out | std::ios::binary | std::ios::trunc)) {
		// Shown even when quiet, and kept out of the postlog. On a fresh
		// root the database folder is what is missing: it is named.
		int error = errno;
		Installer::print("ERROR: could not open image in " + hostPath(kDatabaseDir) + ": " + std::strerror(error) +
			" (the package database folder must exist)\n");
		return -1;
	}
	std::string dir;
	bool boot = false;
	// Straight from the descriptor: the stream of std::cin reads a byte at a time.
	__gnu_cxx::stdio_filebuf<char> input(0, std::ios::in);
	std::istream source(&input);
	CheckedCopy copy(image);
	int result = context.installFromStream(t, source, line.permissions | kNewer, {}, &copy, &dir, &boot);
	bool copyFailed = image.close() == nullptr || copy.failed();
	if (result == kInstalled && !copyFailed) {
		if (!dir.empty())
			scheduleImage(t, kReceivedImage, dir + "image", boot);
		createChangedMarker(t);
	}
	if (copyFailed || context.lackedSpace || (result == kInstalled && !t.hasSpace())) {
		context.error("not enough space for upgrade");
		t.rollback();
		// The copy of a package that does not fit only takes the flash's room.
		std::remove(hostPath(kReceivedImage).c_str());
		result = kNoSpaceExit;
	} else if (result != kInstalled) {
		t.rollback();
	} else if (!t.commit(false)) {
		result = commitFailure(context, t);
	}
	context.savePostlog();
	return result;
}

int upgradeFlow(Installer& context, FileTransaction& t, const CommandLine& line)
{
	int exitCode = 0;
	std::vector<std::string> installedNames = context.upgrade(t, line.permissions | kNewer);
	if (!line.reinstall && !t.hasSpace()) {
		context.error("not enough space for upgrade");
		t.rollback();
		installedNames.clear();
		exitCode = kNoSpaceExit;
	}
	if (!t.empty()) {
		createChangedMarker(t);
		if (line.safe) {
			if (!t.writeManifest(kManifest)) {
				// Nothing was saved: the staged files go, and no package
				// may be reported as installed.
				int error = errno;
				context.error("could not write %s: %s (the folder must exist)", hostPath(kManifest).c_str(),
					std::strerror(error));
				t.rollback();
				installedNames.clear();
				exitCode = 1;
			}
		} else if (!t.commit(false)) {
			exitCode = commitFailure(context, t);
			installedNames.clear();  // nothing of them is on record
		}
	}
	for (const std::string& name : installedNames)
		context.inform("installed %s", name.c_str());
	context.savePostlog();
	// A package that could not be installed rolls the upgrade back, and the
	// run still ends with 0: callers take that for "nothing to do".
	return exitCode;
}

int runFlow(Installer& context, const CommandLine& line)
{
	if (line.flow == Flow::Commit)
		return commitManifest(line.quiet);
	if (line.flow == Flow::Cancel)
		return cancelManifest(line.quiet);

	const char* arch = std::getenv("arch");
	context.openRepository(line.quiet, arch ? arch : "i386");
	if (line.flow == Flow::Show) {
		context.listPackages();
		return 0;
	}
	FileTransaction t;
	if (line.flow == Flow::Cleanup) {
		context.cleanup(t);
		return t.commit(false) ? 0 : commitFailure(context, t);
	}
	context.applyStates(t, 1);
	if (line.flow == Flow::Stdin)
		return stdinFlow(context, t, line);
	return upgradeFlow(context, t, line);
}

}  // namespace
}  // namespace installer

int main(int argc, char** argv)
{
	using namespace installer;
	CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
	if (line.reinstall)
		Installer::print("\nResuming upgrade...\n");
	if (line.flow == Flow::Usage) {
		Installer::print(std::string(kUsage) + "\n");
		return 0;
	}
	if (line.root && ::chroot(line.root->c_str()) != 0) {
		// Going on in the old root would change the wrong device.
		std::perror("chroot");
		return 1;
	}
	if (::chdir("/") != 0)
		std::perror("chdir");
	Installer& context = Installer::instance();
	context.quiet = line.quiet;
	finishCutCommit(context);
	sweepStaged();
	int exitCode = runFlow(context, line);
	// What this run staged and did not leave to a manifest is gone by now;
	// the list keeps only what a manifest still moves.
	sweepStaged();
	return exitCode;
}
