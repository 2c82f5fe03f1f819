// The upgrade flow over the repository directories, and the clean-up flow.
#include "installer/installer.h"

#include "installer/file_transaction.h"
#include "installer/plain_stream.h"
#include "installer/router_paths.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

namespace installer {

namespace {

bool isPackageFileName(const std::string& name)
{
	auto endsWith = [&](const char* suffix) {
		size_t n = std::strlen(suffix);
		return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
	};
	// Dot files, including "." and "..", are skipped, and an empty name fails because its first
	// character reads as a null and no suffix fits.
	return name[0] != '.' && (endsWith(".tpk") || endsWith(".wpk"));
}

// Packages that the clean-up keeps whatever they require.
const std::set<std::string> kKeptByCleanup = {"wardex", "disk-drivers", "system"};
// The bytes are 3, 0x16 (22), 'f' and 0. As 'c' is below 'f', a dependency on 3.22rc1 compares
// lower than this.
constexpr PackageVersion kCleanupSystemVersion = 0x03166600;  // 3.22

}  // namespace

// Appends to out each package that opens; a missing directory adds nothing. dir must end in a
// slash, since names are joined to it directly.
void Installer::scanRepository(const std::string& dir, std::vector<std::unique_ptr<PackageFile>>& out)
{
	DIR* d = ::opendir(hostPath(dir).c_str());
	if (!d)
		return;
	std::vector<std::string> names;
	while (dirent* entry = ::readdir(d))
		if (isPackageFileName(entry->d_name))
			names.push_back(entry->d_name);
	::closedir(d);
	for (const std::string& name : names) {
		auto file = std::make_unique<PackageFile>();
		if (file->open(dir + name))
			out.push_back(std::move(file));
		else if (!file->refusal.empty())
			warning("passed over %s: %s", name.c_str(), file->refusal.c_str());
		else
			error("broken package %s", name.c_str());
	}
}

std::vector<std::string> Installer::upgrade(FileTransaction& t, unsigned permissions)
{
	unsigned bound = kNoBound;
	if (std::ifstream downgrade(hostPath(kDowngradeFile)); downgrade) {
		permissions |= kOlder;
		unsigned version = 0;
		// An empty or non-numeric file gives a bound of 0, not kNoBound.
		bound = (downgrade >> version) ? version : 0;
	}
	std::vector<std::unique_ptr<PackageFile>> files;
	if (!pathExists(kDownloadIgnore))
		scanRepository(kDownloadDir, files);
	// The next directory is read only when the one before gave no package that opened, so a
	// directory holding only broken ones counts as empty.
	if (files.empty())
		scanRepository(kFlashPackageDir, files);
	if (files.empty())
		scanRepository(kFactoryPackageDir, files);
	// These pointers borrow from files, which must outlive the list.
	std::list<PackageFile*> candidates;
	for (auto& f : files)
		candidates.push_back(f.get());
	selectCandidatesOf(candidates, bound, true);

	std::map<std::string, bool> userForced;
	std::set<std::string> wanted;
	for (auto& p : installed) {
		if (p->userForced)
			userForced[p->name] = p->disabled;
		if (p->disabled)
			continue;
		// Recorded before anything is installed: these names, with those the package provides, are
		// what must still have an enabled provider afterwards.
		wanted.insert(p->name);
		for (const DependencyRef& e : p->provides)
			wanted.insert(e.name);
	}
	if (!candidates.empty())
		loadPostlog();

	std::vector<std::string> result;
	for (PackageFile* c : candidates) {
		// What is installed is what was read and chosen, not whatever took
		// its name since.
		PlainFileStream file(c->path);
		if (!file.opened() || !c->isWhatWasRead(file.status())) {
			error("passed over %s: it changed after it was read", c->path.c_str());
			continue;
		}
		bool boot = false;
		if (installFromStream(t, file, permissions, userForced, nullptr, nullptr, &boot) != kInstalled) {
			// One failed install undoes the whole transaction and reports no names, even for
			// packages already done; a changed file above is merely skipped.
			t.rollback();
			return {};
		}
		if (c->hasImage)
			scheduleImage(t, c->path, std::string(kDatabaseDir) + c->name + "/image", boot);
		result.push_back(c->displayName());
	}

	std::list<InstalledPackage*> enables;
	for (const std::string& name : wanted) {
		InstalledPackage* p = findProvider(name);
		// Several wanted names can lead to one provider, so it is listed once, and a provider with
		// a conflict stays disabled.
		if (p && p->disabled && !findConflicting(*p) && std::find(enables.begin(), enables.end(), p) == enables.end())
			enables.push_back(p);
	}
	enableAll(t, enables, 1);
	if (installed.empty()) {
		error("router installation failed!!!");
		t.rollback();
		return {};
	}
	return result;
}

void Installer::cleanup(FileTransaction& t)
{
	// States are applied before the marking and again after it, when the new uninstall marks take
	// effect.
	applyStates(t, 0);
	for (auto& p : installed) {
		if (kKeptByCleanup.count(p->name) || p->isBundle)
			continue;
		bool needsNewSystem = false;
		// One dependency on system 3.22 or later is enough to keep the package.
		for (const DependencyRef& d : p->deps)
			needsNewSystem = needsNewSystem || (d.name == "system" && d.minVersion >= kCleanupSystemVersion);
		if (!needsNewSystem)
			p->action = InstalledPackage::kUninstall;
	}
	applyStates(t, 1);
}

}  // namespace installer
