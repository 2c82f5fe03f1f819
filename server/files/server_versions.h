// SrvVersions: the server's Versions map (type 6). One Version per package
// version and architecture found in the files store, with the number of
// package files that carry it; rebuilt from the files at every start.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/maps/config_maps.h"

// A Version with the number of package files counted under it.
class SrvVersion : public Version {
public:
	uint32_t fileCount = 0;
};

class SrvVersions : public Versions {
public:
	BaseObject* newObject() override { return new SrvVersion; }
	void stop() override;

	using Versions::find;
	// The first Version in map order whose name is version and whose arch is
	// arch (exact comparison); none when there is no such Version.
	SrvVersion* find(const std::string& arch, const std::string& version) const;

	// Counts file fileId under (version, arch), once: a file already counted
	// there is left alone; one counted under another Version moves (its old
	// Version is dropped at zero). A missing Version is added with count 1.
	SrvVersion* countFile(uint32_t fileId, const std::string& version, const std::string& arch);
	// Takes file fileId's count back from the Version it was counted under and
	// removes that Version when no file is left; false when it was not counted.
	bool uncountFile(uint32_t fileId);
	bool isCounted(uint32_t fileId) const { return countedIn_.count(fileId) != 0; }

protected:
	void copyTyped(Version* destination, const Version* source) override;

private:
	// File id -> id of the Version it is counted under.
	std::map<uint32_t, uint32_t> countedIn_;
};
