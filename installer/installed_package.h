// A package known to the package database on flash: its record, how it is
// loaded from its directory of small text files, and the record-level changes
// (save, enable, disable, uninstall), all written through the run's file
// transaction. Extracting a package's contents is in package_contents.cpp.
#pragma once

#include "installer/package_info.h"

#include <set>

class izstream;

namespace zt {
class PackageReader;
}

namespace installer {

class FileTransaction;

class InstalledPackage : public PackageInfo {
public:
	enum Action { kNone = 0, kUninstall = 1, kEnable = 2, kDisable = 3 };

	// "/flash/var/pdb/<name>/".
	std::string databaseDir() const;
	// "foo-1.2", or for a bundle member its bundle's reference text.
	std::string reportName() const;
	// Active once the scheduled actions are carried out. An enabled package
	// whose enable was scheduled again stays active like any enabled one.
	bool willBeActive() const { return disabled ? action == kEnable : action == kNone || action == kEnable; }

	void load();
	bool save(FileTransaction& t);
	bool claimDatabaseDir(FileTransaction& t);
	void enable(FileTransaction& t);
	void disable(FileTransaction& t);
	void uninstall(FileTransaction& t);

	// The package's parts after its header: image, files, signature.
	bool installContents(FileTransaction& t, zt::PackageReader& parts);

	std::set<std::string> installedFiles;  // device paths below "/flash/"
	DependencyRef bundleRef;               // name and version (min and max) of its bundle
	bool disabled = false;
	bool userForced = false;  // the state was the user's choice
	int action = kNone;
	bool overlay = false;  // read from an overlay package file: no database entry

private:
	bool extractFiles(FileTransaction& t, zt::PackageReader& parts);
	bool extractEntries(FileTransaction& t, izstream& entries, zt::PackageReader& parts);
	std::string entryTarget(const std::string& entryName) const;
	void showInstallProgress(zt::PackageReader& parts) const;
	void reportBroken() const;
	void reportWriteError(const char* path) const;
	bool writeText(FileTransaction& t, const char* file, unsigned sizeEstimate, const std::string& text);
	void readSchedule();

	std::vector<std::string> extracted_;  // targets whose modes wait for the signature
};

// The word of a scheduled action in messages.
const char* actionWord(int action);

// The "files" line of an installed file (relative to "/flash/"), and the
// device path a stored line names, whichever form it was written in.
std::string filesLine(const std::string& devicePath);
std::string fileFromLine(const std::string& line);

// The level of signature a package must carry: 1 the older form or better,
// 2 Ed25519.
int signatureLevel(const std::string& name, PackageVersion version);

}  // namespace installer
