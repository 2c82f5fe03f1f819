/*
 * Works out which packages a transaction was about to record by picking the staged version files
 * out of its operations, cutting the name from each target path and reading the version number
 * from the staged source.
 */
#include "installer/manifest_packages.h"

#include <fstream>

#include "installer/router_paths.h"
#include "installer/versions.h"

namespace installer {

std::vector<std::string> packagesRecordedBy(const FileTransaction& t)
{
	const std::string database = kDatabaseDir;
	const std::string versionFile = "/version";
	std::vector<std::string> names;
	for (const auto& [target, operation] : t.operations()) {
		// The size test leaves at least one character for the name between folder and suffix.
		if (operation.kind != FileTransaction::kMoveTemporary || target.rfind(database, 0) != 0 ||
			target.size() <= database.size() + versionFile.size() ||
			target.compare(target.size() - versionFile.size(), versionFile.size(), versionFile) != 0)
			continue;
		std::string name = target.substr(database.size(), target.size() - database.size() - versionFile.size());
		if (name.find('/') != std::string::npos)
			continue;
		// The version file's first word: the version as a number.
		std::ifstream staged(hostPath(operation.source));
		PackageVersion version = 0;
		if (staged >> version)
			names.push_back(name + "-" + formatVersion(version));
	}
	return names;
}

}  // namespace installer
