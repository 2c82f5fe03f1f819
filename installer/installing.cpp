// Whether a package may be installed, and installing one package or a whole
// bundle from a package part stream.
#include "installer/installer.h"

#include "installer/confined_names.h"
#include "installer/file_transaction.h"
#include "installer/flash_geometry.h"
#include "installer/relations.h"
#include "installer/router_paths.h"

#include "archive/package_format.h"
#include "archive/package_reader.h"
#include "platform/courier/sysutil.h"

#include <cstdlib>
#include <set>

namespace installer {

namespace {

constexpr PackageVersion kFileSystemSupport = 0x02096308;  // 2.9rc8
constexpr PackageVersion kLargeEraseSupport = 0x03146302;  // 3.20rc2
// Granted to bundle members: it permits each check bit and so also silences the reports of
// checkInstallable.
constexpr unsigned kEveryBit = 0xFFFFFFFF;

bool isSystemPackage(const std::string& name) { return name == "system" || name.compare(0, 6, "talmor") == 0; }

}  // namespace

bool Installer::checkSystemVersion(const PackageInfo& p, bool report)
{
	if (p.version < zt::getMinTalVersion()) {
		if (report)
			error("omitting package %s: min Talmor version is %s", p.displayName().c_str(),
				formatVersion(zt::getMinTalVersion()).c_str());
		return false;
	}
	// The flash is asked only for versions between the two bounds: 0x03146301 is refused on 256
	// KiB erase blocks but passes this test on others.
	if (p.version < kFileSystemSupport || (p.version < kLargeEraseSupport && flashErase256k())) {
		if (report)
			warning("omitting package %s: it does not support current file system", p.displayName().c_str());
		return false;
	}
	return true;
}

// Returns the bits of the problems it finds, whether permitted or not; permissions only decide
// what is reported, and the caller masks the result. kNewer is set without a message, so a caller
// that does not grant it refuses an upgrade silently.
unsigned Installer::checkInstallable(const PackageInfo& p, unsigned permissions)
{
	unsigned bits = 0;
	bool reported = false;
	// Reports the first problem that is not permitted; later ones only count.
	auto mayReport = [&](unsigned bit) { return !reported && !(permissions & bit); };

	// An installed "branding" is not compared, so any version may replace it.
	if (InstalledPackage* q = findInstalled(p.name); q && q->name != "branding") {
		int c = compareVersions(p, *q);
		if (c < 0) {
			bits |= kOlder;
			if (mayReport(kOlder)) {
				warning("omitting package %s: newer package %s is already installed", p.displayName().c_str(),
					q->displayName().c_str());
				reported = true;
			}
		} else if (c == 0) {
			bits |= kSameVersion;
			if (mayReport(kSameVersion)) {
				warning("omitting package %s: it is already installed", p.displayName().c_str());
				reported = true;
			}
		} else {
			bits |= kNewer;
		}
	}
	if (isSystemPackage(p.name)) {
		bool report = mayReport(kNotInstallable);
		if (!checkSystemVersion(p, report)) {
			bits |= kNotInstallable;
			reported = reported || report;
		}
	}
	// A package that names no architecture fits every device.
	if (!p.architecture.empty() && p.architecture != architecture) {
		bits |= kNotInstallable;
		if (mayReport(kNotInstallable)) {
			error("can not install %s: it is not made for %s, but for %s", p.displayName().c_str(),
				architecture.c_str(), p.architecture.c_str());
			reported = true;
		}
	}
	for (const DependencyRef& d : p.deps) {
		// Disabled providers do not count. The search ends at the first unmet requirement, so only
		// that one is named.
		if (!providersOf(d, false).empty())
			continue;
		bits |= kNotInstallable;
		if (mayReport(kNotInstallable)) {
			error("can not install %s: %s is not installed, but is required", p.displayName().c_str(),
				refText(d).c_str());
			reported = true;
		}
		break;
	}
	if (InstalledPackage* i = findConflicting(p)) {
		bits |= kConflicts;
		if (mayReport(kConflicts)) {
			error("can not install %s: it conflicts with %s", p.displayName().c_str(), i->displayName().c_str());
			reported = true;
		}
	}
	return bits;
}

// Returns the record that now stands for the package, newly installed or already there, or nullptr
// on failure or refusal. With a bundle given, the package is installed as its member and is held
// back only when the same version is present.
InstalledPackage* Installer::installPackage(FileTransaction& t, zt::PackageReader& parts, unsigned permissions,
	const std::map<std::string, bool>& userForced, const DependencyRef* bundle, std::string* dirOut, bool* bootOut)
{
	auto p = std::make_unique<InstalledPackage>();
	if (!p->readHeader(parts)) {
		if (p->nameRefused)
			error("installation of %s failed: broken package", printableName(p->displayName()).c_str());
		return nullptr;
	}
	p->overlay = parts.isAlternate();
	// A member with its bundle's own name would find the bundle's record below and could uninstall
	// it.
	if (bundle && p->name == bundle->name)
		return nullptr;
	if (p->hasImage && dirOut)
		*dirOut = p->databaseDir();
	// A conflict is always permitted here, since it makes the package disabled rather than
	// refused.
	unsigned bits = checkInstallable(*p, bundle ? kEveryBit : permissions | kConflicts);
	// The map's value is true for a package the user wants disabled and false for one wanted
	// enabled; a package not in it follows the defaults.
	auto forced = userForced.find(p->name);
	p->disabled = forced != userForced.end() && forced->second;
	p->userForced = forced != userForced.end();
	bool conflicting = bits & kConflicts;
	if (conflicting) {
		p->disabled = true;
		bits &= ~kConflicts;
	}

	// With only kNewer (1) granted, an upgrade gives 1 & ~1 = 0 and goes ahead, while a downgrade
	// gives 2 & ~1 = 2 and is refused. The same version is not installed again even when
	// permitted.
	if (!(bits & ~permissions) && !(bits & kSameVersion)) {
		if (bundle)
			p->bundleRef = *bundle;
		else if (conflicting)
			// Permitted, so not reported by the check; the user still learns
			// why the package ends up disabled.
			error("can not install %s: it conflicts with %s", p->displayName().c_str(),
				findConflicting(*p)->displayName().c_str());
		if (!p->overlay)
			if (InstalledPackage* old = findInstalled(p->name)) {
				// The old removals must be planned before the new contents: a later operation on
				// the same path replaces the earlier one, so files in both versions are kept and
				// only the leftovers go.
				old->uninstall(t);
				forget(old);
			}
		if (!p->installContents(t, parts))
			return nullptr;
		// Taken before the move empties p; the object itself stays where it is.
		InstalledPackage* added = p.get();
		installed.push_back(std::move(p));
		applyStates(t, 0);
		if (bootOut)
			*bootOut = (added->flags & kBootPackage) && std::getenv("bootimage");
		return added;
	}
	if (bundle) {
		// Skips the rest of this member up to the next package header or the end of the stream (a
		// negative type), where installBundle goes on.
		while (parts.partType() != zt::kPartPackageHeader && parts.partType() >= 0)
			parts.nextPart();
		return findInstalled(p->name);
	}
	// A permitted reinstall of the same version only reports success; the row of spaces wipes the
	// progress line first.
	if ((bits & kSameVersion) && (permissions & kSameVersion)) {
		showProgress(std::string(78, ' '));
		showProgress("");
		inform("installed %s%s", p->disabled ? "(disabled) " : "", p->displayName().c_str());
		InstalledPackage* q = findInstalled(p->name);
		if (bootOut)
			*bootOut = q && (q->flags & kBootPackage);
		return q;
	}
	if (bits & kSameVersion)
		return findInstalled(p->name);
	return nullptr;
}

// Replaces the bundle's own record first, then installs the members one by one, and last removes
// members the new bundle no longer has. A failure on the way undoes neither the planned operations
// nor the changes to the installed list; that is left to the caller.
int Installer::installBundle(FileTransaction& t, zt::PackageReader& parts, unsigned permissions,
	const std::map<std::string, bool>& userForced, std::string* dirOut, bool* bootOut)
{
	if (bootOut)
		*bootOut = false;
	auto owned = std::make_unique<InstalledPackage>();
	if (!owned->readHeader(parts)) {
		if (owned->nameRefused)
			error("installation of %s failed: broken package", printableName(owned->displayName()).c_str());
		return kFailed;
	}
	// A bundle may not carry relations of its own.
	if (!owned->deps.empty() || !owned->provides.empty() || !owned->conflicts.empty())
		return kFailed;
	// A bundle is known by its image in the database: without one, its members
	// would count as left behind and be removed at the next run.
	if (!owned->hasImage) {
		error("installation of %s failed: broken package: a bundle without its image",
			printableName(owned->displayName()).c_str());
		return kFailed;
	}
	if (parts.partType() == zt::kPartImage)
		parts.nextPart();
	if (owned->hasImage && dirOut)
		*dirOut = owned->databaseDir();
	if (checkInstallable(*owned, permissions) & ~permissions)
		return kNotInstalled;
	for (auto& p : installed)
		if (p->isBundle && p->name == owned->name) {
			p->uninstall(t);
			forget(p.get());
			// forget takes the element out of the list being walked, so the loop cannot go on.
			break;
		}
	// Has to follow the uninstall above, whose pending removal of the same directory the claim
	// cancels.
	if (!owned->claimDatabaseDir(t) || !owned->save(t))
		return kFailed;
	DependencyRef ref{owned->name, owned->version, owned->version, 0};
	while (InstalledPackage* old = findInstalled(owned->name))
		forget(old);
	InstalledPackage* b = owned.get();
	installed.push_back(std::move(owned));

	// Members of the bundle as installed before. Each one met in the stream is struck off: with a
	// and b installed and a and c in the stream, b is left and gets uninstalled at the end.
	std::set<std::string> oldMembers;
	for (auto& p : installed)
		if (p->bundleRef.name == b->name)
			oldMembers.insert(p->name);
	if (parts.partType() == zt::kPartDisabledMembers) {
		std::vector<DependencyRef> disabledByDefault;
		readDependencyList(parts, disabledByDefault);
		for (const DependencyRef& entry : disabledByDefault) {
			// The user's own choice outweighs the bundle's default. The guards must be in the list
			// before the first member is read, because its conflicts are checked at that moment.
			if (userForced.count(entry.name))
				continue;
			// A nameless guard that conflicts with the member: it is then installed disabled.
			auto guard = std::make_unique<InstalledPackage>();
			guard->conflicts.push_back({entry.name, 0, 0, 0});
			installed.push_back(std::move(guard));
		}
		parts.nextPart();
	}
	unsigned count = 0;
	for (;;) {
		// Relies on installPackage leaving the reader after the member's last part; any part type
		// not handled here ends the installation.
		if (parts.partType() == zt::kPartPackageHeader) {
			bool memberBoot = false;
			InstalledPackage* m = installPackage(t, parts, permissions, userForced, &ref, nullptr, &memberBoot);
			if (!m)
				return kNotInstalled;
			oldMembers.erase(m->name);
			++count;
			if (memberBoot && bootOut)
				*bootOut = true;
		} else if (parts.partType() == zt::kPartArchitecture) {
			parts.nextPart();
		} else if (parts.partType() < 0) {
			if (count == 0)
				return kEmptyBundle;
			for (const std::string& name : oldMembers)
				if (InstalledPackage* old = findInstalled(name))
					old->action = InstalledPackage::kUninstall;
			// Carries out the uninstall actions just set on the leftover members.
			applyStates(t, 0);
			showProgress("");
			return kInstalled;
		} else {
			return kNotInstalled;
		}
	}
}

int Installer::installFromStream(FileTransaction& t, std::istream& source, unsigned permissions,
	const std::map<std::string, bool>& userForced, std::streambuf* copySink, std::string* dirOut, bool* bootOut)
{
	zt::PackageReader parts(source, true, copySink);
	parts.wantedParts() = {zt::kPartPackageHeader, zt::kPartBundleHeader, zt::kPartDisabledMembers,
		zt::kPartArchitecture, zt::kPartDependencies, zt::kPartProvides, zt::kPartConflicts, zt::kPartImage,
		zt::kPartFiles, zt::kPartSignature};
	parts.nextPart();
	if (parts.partType() == zt::kPartBundleHeader)
		return installBundle(t, parts, permissions, userForced, dirOut, bootOut);
	// A single package that is refused also gives kFailed; kNotInstalled comes only from a bundle.
	return installPackage(t, parts, permissions, userForced, nullptr, dirOut, bootOut) ? kInstalled : kFailed;
}

void scheduleImage(FileTransaction& t, const std::string& image, const std::string& target, bool boot)
{
	if (boot) {
		// Also replaces a removal of the boot image that uninstalling the previous boot package
		// may have planned, so this must be scheduled after it.
		t.scheduleMove(image, kBootImage);
		t.scheduleLink(kBootImage, target);
	} else {
		t.scheduleMove(image, target);
	}
}

}  // namespace installer
