// SrvVersions: the look-up of a Version by text and architecture, and the
// counting of package files under their Version.
#include "server/files/server_versions.h"

void SrvVersions::stop()
{
	countedIn_.clear();
	Versions::stop();
}

SrvVersion* SrvVersions::find(const std::string& arch, const std::string& version) const
{
	for (BaseObject* object = next(nullptr); object; object = next(object)) {
		auto* candidate = dynamic_cast<SrvVersion*>(object);
		if (candidate && candidate->name == version && candidate->arch == arch)
			return candidate;
	}
	return nullptr;
}

SrvVersion* SrvVersions::countFile(uint32_t fileId, const std::string& version, const std::string& arch)
{
	// The look-up comes before uncountFile, which may remove a Version. It removes only the one
	// the file was counted under, whose id differs from target's by then, so target stays usable.
	// A file moving from Version 3 to Version 5 takes one from 3 and adds one to 5.
	SrvVersion* target = find(arch, version);
	auto counted = countedIn_.find(fileId);
	if (counted != countedIn_.end()) {
		if (target && counted->second == target->id)
			return target;
		uncountFile(fileId);
	}
	if (target) {
		target->fileCount++;
	} else {
		ref<SrvVersion> added(static_cast<SrvVersion*>(newObject()));
		added->name = version;
		added->arch = arch;
		added->fileCount = 1;
		add(added.get());
		target = added.get();
	}
	countedIn_[fileId] = target->id;
	return target;
}

bool SrvVersions::uncountFile(uint32_t fileId)
{
	auto counted = countedIn_.find(fileId);
	if (counted == countedIn_.end())
		return false;
	// The id is copied first because erase ends the iterator's validity.
	uint32_t versionId = counted->second;
	countedIn_.erase(counted);
	auto* version = dynamic_cast<SrvVersion*>(find(versionId));
	// The test for a positive count keeps the unsigned fileCount from wrapping below zero.
	if (version && version->fileCount > 0 && --version->fileCount == 0)
		removeObj(version);
	return true;
}

void SrvVersions::copyTyped(Version* destination, const Version* source)
{
	destination->copyFrom(*source);
	// fileCount is declared in SrvVersion, so it is copied only when both objects are of that
	// type.
	auto* to = dynamic_cast<SrvVersion*>(destination);
	auto* from = dynamic_cast<const SrvVersion*>(source);
	if (to && from)
		to->fileCount = from->fileCount;
}
