// Choosing the package files of an upgrade and starting its job.
#include "server/rules/device_upgrade.h"

#include <set>
#include <sstream>

#include "base/schema/config_types.h"
#include "common/maps/neighbour_maps.h"
#include "platform/courier/errors.h"
#include "platform/kitbag/version.h"
#include "server/files/server_files.h"
#include "server/files/server_versions.h"
#include "server/link/device_links.h"
#include "server/rules/device_rules.h"

namespace {

constexpr uint32_t kPackageFile = 6;  // File type

// Without a blank, find gives npos and substr returns the whole text, so "7.1" stays "7.1" and
// "7.1 stable" becomes "7.1". Empty text stays empty.
std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// The router's top-level packages, from talPackages ("a, b").
std::set<std::string> packageNames(const std::string& text)
{
	// A set, because upgradeRouter compares its size with the number of files: a package listed
	// twice must count once. The stream splits at blanks, so "a, b" is read as "a," and "b", and
	// the comma is cut off below.
	std::set<std::string> names;
	std::istringstream words(text);
	for (std::string word; words >> word;) {
		if (!word.empty() && word.back() == ',')
			word.pop_back();
		if (!word.empty())
			names.insert(word);
	}
	return names;
}

// A file name containing "talmor" matches as soon as some router package contains it too, whatever
// else the two names hold: "talmor-arm" serves "talmor-x". Other names must be equal.
bool wanted(const std::string& packageName, const std::set<std::string>& names)
{
	if (packageName.find("talmor") == std::string::npos)
		return names.count(packageName) != 0;
	for (const std::string& name : names)
		if (name.find("talmor") != std::string::npos)
			return true;
	return false;
}

// The router's packages that no taken file serves, as wanted() matches them.
std::vector<std::string> unserved(const std::set<std::string>& names, const std::set<std::string>& taken)
{
	// Each router package is tested alone, as a set of one, so that a match belongs to that
	// package and not to another one in the list.
	std::vector<std::string> missing;
	for (const std::string& name : names) {
		bool served = false;
		for (const std::string& file : taken)
			served = served || wanted(file, {name});
		if (!served)
			missing.push_back(name);
	}
	return missing;
}

std::string commaJoined(const std::vector<std::string>& words)
{
	std::string text;
	for (const std::string& word : words)
		text += (text.empty() ? "" : ", ") + word;
	return text;
}

}  // namespace

zt::message upgradeRouter(SrvDevices& devices, Device& device, const zt::message& request)
{
	DeviceLinks& links = devices.links();
	// This is the one answer given as an error. It leaves the status text alone, since that
	// belongs to the running job.
	if (links.upgradeRunning(device.id))
		return zt::failedMsg("upgrade already in progress");
	// Puts the reason in the device's status and answers with an empty message. The checks below
	// return at the first failure, so one reason is shown at a time.
	auto fail = [&](const std::string& text) {
		links.upgradeStatus(device.id, text, true);
		return zt::message{};
	};
	std::string target = firstWord(request.get<std::string>(kUpgradeVersion));
	bool force = request.get<bool>(kUpgradeForce);
	// Without a version every text below would show a blank where it goes.
	if (target.empty())
		return fail("no version given");
	if (!links.channelOf(device.id))
		return fail("no connection to router");
	// Both sides are cut to their first word, so a running "7.1 (stable)" equals a requested
	// "7.1". Force skips this check.
	if (!force && firstWord(device.talVersion) == target)
		return fail("already " + target);
	if (device.talArch.empty())
		return fail("router architecture unknown");
	const std::string wantedBuild = target + " for " + device.talArch;
	auto* versions = dynamic_cast<SrvVersions*>(neighbourMap(&devices, TypeIndex::Version));
	if (!versions || !versions->find(device.talArch, target))
		return fail(target + " not available for " + device.talArch + ": no package file of it in the files store");
	std::set<std::string> names = packageNames(device.talPackages);
	if (names.empty())
		return fail("router packages unknown");
	auto* files = dynamic_cast<SrvFiles*>(neighbourMap(&devices, TypeIndex::File));
	std::vector<PackageUpload> packages;
	std::set<std::string> taken;
	// Without a Files map the loop does not run, and the empty package list is reported below.
	for (BaseObject* o = files ? files->next(nullptr) : nullptr; o; o = files->next(o)) {
		auto* file = static_cast<File*>(o);
		if (file->type == kPackageFile && file->packageVersion == target && file->packageArch == device.talArch &&
			wanted(file->packageName, names)) {
			packages.push_back({files->localPath(*file), files->packageReadFrom(file->id)});
			taken.insert(file->packageName);
		}
	}
	std::vector<std::string> missing = unserved(names, taken);
	if (packages.empty())
		return fail("needed packages are not available: no " + commaJoined(missing) + " of " + wantedBuild);
	// The counts can differ with nothing missing: one talmor file serves both "talmor" and
	// "talmor-x", giving 1 file for 2 packages. The reply then shows the counts, as there is no
	// name to list. Force goes on with the files found.
	if (!force && packages.size() != names.size()) {
		if (missing.empty())
			return fail("some packages unavailable: " + std::to_string(packages.size()) + " package files of " +
				wantedBuild + " for " + std::to_string(names.size()) + " router packages");
		return fail("some packages unavailable: no " + commaJoined(missing) + " of " + wantedBuild);
	}
	// True for the same or a newer version, false when going back to an older one.
	bool restart = zt::string2version(target) >= zt::string2version(firstWord(device.talVersion));
	links.startUpgrade(device.id, std::move(packages), restart);
	links.upgradeStatus(device.id, "upgrading to " + target, false);
	return {};
}
