// The installer's context, one per process: the device's architecture, the
// installed packages, the terminal's progress line and the run's messages.
// Its operations live in one file per concern: messages and the postlog
// (context.cpp), the listing (listing.cpp), loading the database
// (repository.cpp), lookups and candidate selection (planning.cpp), state
// planning (state_plan.cpp), installing from a stream (installing.cpp) and
// the repository upgrade and clean-up (upgrade.cpp).
#pragma once

#include "installer/installed_package.h"

#include <cstdarg>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace installer {

class FileTransaction;

// Check bits of checkInstallable, and the permissions a caller grants.
enum CheckBit : unsigned {
	kNewer = 1,
	kOlder = 2,
	kNotInstallable = 8,
	kConflicts = 0x10,
	kSameVersion = 0x20,
};
constexpr unsigned kNoBound = 0xFFFFFFFF;

// What providerState finds of a requirement's providers.
enum ProviderState : int { kAvailable = 0, kGone = 1, kDisabledOnly = 3 };

// Results of installFromStream and installBundle.
enum InstallResult : int { kInstalled = 0, kFailed = 1, kNotInstalled = 2, kEmptyBundle = 3 };

// Puts the image file of a package at target (in its database directory); a
// boot package's becomes the boot image, with target a link to it.
void scheduleImage(FileTransaction& t, const std::string& image, const std::string& target, bool boot);

class Installer {
public:
	static Installer& instance();

	// Terminal and postlog.
	// Writes text to the terminal at once: every message of a run goes out
	// through here, those of error(), warning() and inform() as well.
	static void print(const std::string& text);
	void showProgress(const std::string& line);
	void showProgressBar(zt::PackageReader& parts, const std::string& label);
	void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void inform(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void loadPostlog();
	void savePostlog();
	void listPackages();

	void openRepository(bool quiet, const std::string& architecture);

	// Lookups over the installed packages.
	InstalledPackage* findInstalled(const std::string& name);
	InstalledPackage* findProvider(const std::string& name);
	InstalledPackage* findConflicting(const PackageInfo& p);
	std::vector<InstalledPackage*> providersOf(const DependencyRef& r, bool includeDisabled);
	static int providerState(const std::vector<InstalledPackage*>& providers);
	// Takes the package out of the installed list and deletes it.
	void forget(InstalledPackage* p);

	// Planning.
	void selectCandidates(std::list<PackageInfo*>& candidates, unsigned bound, bool report);
	template <class T>
	void selectCandidatesOf(std::list<T*>& candidates, unsigned bound, bool report);
	bool planStates(std::list<InstalledPackage*>& removals, std::list<InstalledPackage*>& enables, int report);
	bool applyStates(FileTransaction& t, int report);
	void enableAll(FileTransaction& t, const std::list<InstalledPackage*>& enables, int report);

	// Installing.
	unsigned checkInstallable(const PackageInfo& p, unsigned permissions);
	bool checkSystemVersion(const PackageInfo& p, bool report);
	InstalledPackage* installPackage(FileTransaction& t, zt::PackageReader& parts, unsigned permissions,
		const std::map<std::string, bool>& userForced, const DependencyRef* bundle, std::string* dirOut, bool* bootOut);
	int installBundle(FileTransaction& t, zt::PackageReader& parts, unsigned permissions,
		const std::map<std::string, bool>& userForced, std::string* dirOut, bool* bootOut);
	int installFromStream(FileTransaction& t, std::istream& source, unsigned permissions,
		const std::map<std::string, bool>& userForced, std::streambuf* copySink, std::string* dirOut, bool* bootOut);

	// The repository directories.
	void scanRepository(const std::string& dir, std::vector<std::unique_ptr<PackageFile>>& out);
	std::vector<std::string> upgrade(FileTransaction& t, unsigned permissions);  // display names installed
	void cleanup(FileTransaction& t);

	std::string architecture;
	std::vector<std::unique_ptr<InstalledPackage>> installed;  // in the order loaded or added
	bool quiet = false;
	bool lackedSpace = false;           // a package file could not be written for want of room
	std::string progressLine;           // on the terminal now; empty for none
	std::vector<std::string> messages;  // printed in this run, with the postlog's earlier lines

private:
	Installer() = default;
	void message(const char* prefix, bool erasesProgress, const char* format, va_list args);
	void requireFor(InstalledPackage* p, int report);
	void require(InstalledPackage* q, const InstalledPackage* dependent, int report);
	void resolveConflicts(InstalledPackage* c, int report);
	bool applyRequirementsOfOthers();
	void followBundles();
	void loadImages(const std::string& dir, bool entryIsImage);
	// The image of a database folder (path/image), or an outside image file
	// (path) opened as a plain file; nullptr when there is none (a refused
	// outside one says so in a warning line).
	std::unique_ptr<std::istream> openImage(const std::string& path, bool outside);

	bool postlogConsumed_ = false;
};

template <class T>
void Installer::selectCandidatesOf(std::list<T*>& candidates, unsigned bound, bool report)
{
	std::list<PackageInfo*> infos(candidates.begin(), candidates.end());
	selectCandidates(infos, bound, report);
	candidates.clear();
	for (PackageInfo* p : infos)
		candidates.push_back(static_cast<T*>(p));
}

}  // namespace installer
