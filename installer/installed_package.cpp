/*
 * Moves a package's record between memory and the small text files of its database directory. load
 * reads the record, then the enabled or disabled state, then a scheduled action; save, enable and
 * disable write files in the same formats, so readers and writers must change together. Changes to
 * flash are only planned here: they become operations of the caller's FileTransaction, and take
 * effect when that is committed.
 */
#include "installer/installed_package.h"

#include "installer/confined_names.h"
#include "installer/file_transaction.h"
#include "installer/installer.h"
#include "installer/router_paths.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace installer {

namespace {

constexpr const char* kFlashRoot = "/flash/";

// Reads "name min max [flags]" lines; false when a line's numbers cannot be
// read. An absent file is an empty list.
bool readDependencyFile(const std::string& path, bool withFlags, std::vector<DependencyRef>& out)
{
	std::ifstream in(hostPath(path));
	std::string line;
	bool ok = true;
	while (std::getline(in, line)) {
		std::istringstream fields(line);
		DependencyRef ref;
		if (!(fields >> ref.name))
			continue;
		// A line with unreadable numbers is left out and makes the result false, but the lines
		// after it are still read; a blank line is no error.
		if (!(fields >> ref.minVersion >> ref.maxVersion) || (withFlags && !(fields >> ref.flags)))
			ok = false;
		else
			out.push_back(ref);
	}
	return ok;
}

std::string dependencyText(const std::vector<DependencyRef>& list, bool withFlags)
{
	// Writes what readDependencyFile reads: name foo, versions 5 to 9 and flags 1 give "foo 5 9
	// 1", or "foo 5 9" without flags.
	std::string text;
	for (const DependencyRef& ref : list) {
		text += ref.name + " " + std::to_string(ref.minVersion) + " " + std::to_string(ref.maxVersion);
		if (withFlags)
			text += " " + std::to_string(ref.flags);
		text += "\n";
	}
	return text;
}

std::string firstWord(const std::string& path)
{
	std::ifstream in(hostPath(path));
	std::string word;
	in >> word;
	return word;
}

// Only letters, digits and "-" of a package name name its schedule folder.
std::string scheduleName(const std::string& name)
{
	std::string kept;
	for (char c : name)
		if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
			kept += c;
	return kept;
}

}  // namespace

const char* actionWord(int action)
{
	switch (action) {
	case InstalledPackage::kUninstall:
		return "uninstall";
	case InstalledPackage::kEnable:
		return "enable";
	case InstalledPackage::kDisable:
		return "disable";
	default:
		return "";
	}
}

// A file directly below the flash root whose own name begins with "flash/"
// keeps that prefix doubled, so that fileFromLine can tell it from a line
// holding a whole path without its leading "/".
std::string filesLine(const std::string& devicePath)
{
	// "/flash/a/b" is stored as "a/b". "/flash/flash/x" leaves "flash/x", which would read back as
	// "/flash/x", so it is stored as "flash/flash/x".
	std::string relative = devicePath.compare(0, 7, kFlashRoot) == 0 ? devicePath.substr(7) : devicePath;
	return relative.compare(0, 6, "flash/") == 0 ? "flash/" + relative : relative;
}

// Lines are relative to the flash root; older lists hold whole paths, with or
// without their leading "/".
std::string fileFromLine(const std::string& line)
{
	std::string path = line;
	while (!path.empty() && path[0] == '/')
		path.erase(0, 1);
	if (path.compare(0, 6, "flash/") == 0)
		return "/" + path;
	return kFlashRoot + path;
}

std::string InstalledPackage::databaseDir() const { return kDatabaseDir + name + "/"; }

std::string InstalledPackage::reportName() const { return bundleRef.name.empty() ? displayName() : refText(bundleRef); }

void InstalledPackage::load()
{
	std::string dir = databaseDir();
	// A record that already has a version keeps its fields; only its state and schedule are read
	// again.
	if (version == 0) {
		std::ifstream versionFile(hostPath(dir + "version"));
		// A record that cannot be read in full is marked for removal.
		if (!(versionFile >> version >> buildTime))
			action = kUninstall;
		if (!readDependencyFile(dir + "deps", false, deps) || !readDependencyFile(dir + "provides", true, provides) ||
			!readDependencyFile(dir + "conflicts", false, conflicts))
			action = kUninstall;
		std::string bundle = firstWord(dir + "bundle");
		if (!bundle.empty()) {
			// A member whose bundle image is gone.
			bundleRef = {bundle, 0, 0, 0};
			action = kUninstall;
		}
		std::ifstream files(hostPath(dir + "files"));
		isBundle = !pathExists(dir + "files");
		std::string line;
		while (std::getline(files, line))
			if (!line.empty())
				installedFiles.insert(fileFromLine(line));
	}
	userForced = false;
	std::ifstream disabledFile(hostPath(dir + "disabled"));
	if (disabledFile) {
		disabled = true;
		std::string first;
		std::getline(disabledFile, first);
		// Only "auto" marks a state the installer chose; other text, or an empty file, counts as
		// the user's choice.
		userForced = first != "auto";
	} else {
		disabled = false;
		userForced = pathExists(dir + "enabled");
	}
	// Read last, because a scheduled enable or disable sets userForced over what the state files
	// gave.
	if (!isPlaceholder())
		readSchedule();
}

void InstalledPackage::readSchedule()
{
	std::string word = firstWord(kScheduleDir + scheduleName(name) + "/schedule");
	if (word == "uninstall") {
		action = kUninstall;
	} else if (word == "enable") {
		action = kEnable;
		userForced = true;
	} else if (word == "disable") {
		action = kDisable;
		userForced = true;
	}
}

bool InstalledPackage::writeText(FileTransaction& t, const char* file, unsigned sizeEstimate, const std::string& text)
{
	std::ofstream out = t.createFile(databaseDir() + file, sizeEstimate, 0);
	if (out.is_open()) {
		out << text;
		// Closed before the test, so that an error in flushing the buffered text, such as a full
		// file system, is seen too.
		out.close();
		if (out)
			return true;
	}
	reportWriteError((std::string("meta/") + file).c_str());
	return false;
}

bool InstalledPackage::save(FileTransaction& t)
{
	std::string dir = databaseDir();
	// These packages get no text metadata, but their state files below are still written.
	if (!hasImage && !(flags & kNoMetadataFiles)) {
		if (!writeText(t, "version", 32, std::to_string(version) + " " + std::to_string(buildTime) + "\n") ||
			!writeText(t, "deps", 1024, dependencyText(deps, false)))
			return false;
		const std::pair<const char*, const std::vector<DependencyRef>*> lists[] = {{"provides", &provides},
			{"conflicts", &conflicts}};
		for (const auto& [file, list] : lists) {
			// An empty list removes the file, so that one from an earlier version does not linger.
			if (list->empty())
				t.scheduleRemove(dir + file);
			else if (!writeText(t, file, 1024, dependencyText(*list, list == &provides)))
				return false;
		}
		if (bundleRef.name.empty())
			t.scheduleRemove(dir + "bundle");
		else if (!writeText(t, "bundle", 16, bundleRef.name + "\n"))
			return false;
		// load takes a missing "files" list as the mark of a bundle, so a bundle must not get one,
		// and an ordinary package gets one even when it is empty.
		if (!isBundle) {
			std::string lines;
			for (const std::string& file : installedFiles)
				lines += filesLine(file) + "\n";
			if (!writeText(t, "files", 4096, lines))
				return false;
		}
	}
	// The state is held by two files: "disabled" with "user" or "auto" in it, or "enabled" when
	// the user chose that. A package enabled by default has neither, so the file that does not
	// apply is removed.
	if (disabled) {
		if (!writeText(t, "disabled", 8, userForced ? "user\n" : "auto\n"))
			return false;
	} else {
		t.scheduleRemove(dir + "disabled");
	}
	if (userForced && !disabled)
		return writeText(t, "enabled", 8, "user\n");
	t.scheduleRemove(dir + "enabled");
	return true;
}

bool InstalledPackage::claimDatabaseDir(FileTransaction& t) { return t.claimDirectory(databaseDir()); }

void InstalledPackage::disable(FileTransaction& t)
{
	t.scheduleRemove(databaseDir() + "enabled");
	writeText(t, "disabled", 8, userForced ? "user\n" : "auto\n");
	disabled = true;
	action = kNone;
}

void InstalledPackage::enable(FileTransaction& t)
{
	t.scheduleRemove(databaseDir() + "disabled");
	if (userForced)
		writeText(t, "enabled", 8, "user\n");
	else
		t.scheduleRemove(databaseDir() + "enabled");
	disabled = false;
	action = kNone;
}

void InstalledPackage::uninstall(FileTransaction& t)
{
	for (const std::string& file : installedFiles) {
		// A "files" list is data on flash: it may only name files below the flash root.
		if (file.compare(0, 7, kFlashRoot) != 0 || hasParentComponent(file))
			continue;
		t.scheduleRemove(file);
	}
	installedFiles.clear();
	// A reinstall cancels this removal through claimDatabaseDir, which looks up the same path. The
	// image has a removal of its own, which survives that and holds until a new image is scheduled
	// over it.
	t.scheduleRemove(databaseDir());
	t.scheduleRemove(databaseDir() + "image");
	struct stat st {};
	// A boot image that has another hard link is left in place.
	if ((flags & kBootPackage) && ::stat(hostPath(kBootImage).c_str(), &st) == 0 && st.st_nlink == 1)
		t.scheduleRemove(kBootImage);
	action = kNone;
}

}  // namespace installer
