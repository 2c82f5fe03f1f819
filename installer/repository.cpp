// Loading the package database: the images kept on flash and outside it
// first (their headers say most), then every package directory's text files.
#include "installer/installer.h"

#include "installer/confined_names.h"
#include "installer/plain_stream.h"
#include "installer/router_paths.h"

#include "archive/package_format.h"
#include "archive/package_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace installer {

namespace {

std::vector<std::string> directoryEntries(const std::string& dir, bool& opened)
{
	std::vector<std::string> names;
	DIR* d = ::opendir(hostPath(dir).c_str());
	opened = d != nullptr;
	if (!d)
		return names;
	while (dirent* entry = ::readdir(d))
		if (entry->d_name[0] != '.')
			names.push_back(entry->d_name);
	::closedir(d);
	return names;
}

bool isDirectory(const std::string& devicePath)
{
	struct stat st {};
	return ::stat(hostPath(devicePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::unique_ptr<std::istream> Installer::openImage(const std::string& path, bool outside)
{
	// A package folder of the database is the installer's own, and a boot
	// package's image there is its link to the boot image; an outside image
	// is whatever anyone who writes to its folder put there.
	if (!outside) {
		auto own = std::make_unique<std::ifstream>(hostPath(path + "/image"), std::ios::binary);
		return *own ? std::move(own) : nullptr;
	}
	auto placed = std::make_unique<PlainFileStream>(path);
	if (placed->opened())
		return placed;
	warning("passed over %s: %s", path.c_str(), placed->refusal().c_str());
	return nullptr;
}

void Installer::loadImages(const std::string& dir, bool entryIsImage)
{
	bool opened = false;
	for (const std::string& entry : directoryEntries(dir, opened)) {
		std::unique_ptr<std::istream> file = openImage(dir + entry, entryIsImage);
		if (!file)
			continue;
		auto p = std::make_unique<InstalledPackage>();
		p->name = entry;
		zt::PackageReader parts(*file, false);
		parts.wantedParts() = {zt::kPartBundleHeader, zt::kPartPackageHeader, zt::kPartText24, zt::kPartNote,
			zt::kPartDependencies, zt::kPartProvides, zt::kPartConflicts};
		parts.nextPart();
		std::string entryName = p->name;
		bool read = p->readHeader(parts);
		if (p->nameRefused)
			p->name = entryName;
		if (read && p->isBundle) {
			while (parts.partType() == zt::kPartPackageHeader) {
				auto member = std::make_unique<InstalledPackage>();
				if (!member->readHeader(parts))
					break;
				member->bundleRef = {p->name, p->version, p->version, 0};
				installed.push_back(std::move(member));
			}
		}
		installed.push_back(std::move(p));
	}
}

void Installer::openRepository(bool quietRun, const std::string& deviceArchitecture)
{
	quiet = quietRun;
	architecture = deviceArchitecture;
	bool opened = false;
	std::vector<std::string> entries = directoryEntries(kDatabaseDir, opened);
	if (!opened) {
		int error = errno;
		warning("could not open repo %s: %s", hostPath(kDatabaseDir).c_str(), std::strerror(error));
		return;
	}
	loadImages(kDatabaseDir, false);
	loadImages(kOutsideImagesDir, true);
	for (auto& p : installed)
		p->load();
	for (const std::string& entry : entries) {
		// Only folders are packages: the stdin flow keeps its received copy
		// as the file "image" beside them.
		if (findInstalled(entry) || !isDirectory(kDatabaseDir + entry))
			continue;
		auto p = std::make_unique<InstalledPackage>();
		p->name = entry;
		p->load();
		installed.push_back(std::move(p));
	}
}

InstalledPackage* Installer::findInstalled(const std::string& name)
{
	for (auto& p : installed)
		if (p->name == name)
			return p.get();
	return nullptr;
}

void Installer::forget(InstalledPackage* p)
{
	auto it = std::find_if(installed.begin(), installed.end(), [p](const auto& i) { return i.get() == p; });
	if (it != installed.end())
		installed.erase(it);
}

}  // namespace installer
