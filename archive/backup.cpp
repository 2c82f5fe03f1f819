// Writing a data directory to a backup archive and reading one into a
// staging directory.
#include "archive/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "archive/tree_removal.h"
#include "platform/courier/sysutil.h"

namespace {

// Writes to error on success too, so a reason left in the caller's string by an earlier attempt is
// emptied. Handing ok back lets callers return the result in one statement.
bool report(bool ok, const std::string& reason, std::string* error)
{
	if (error)
		*error = ok ? std::string() : reason;
	return ok;
}

}  // namespace

const std::vector<std::string>& storeItemNames()
{
	static const std::vector<std::string> names{std::string(kBackupDatabase), std::string(kBackupDatabase) + "-wal",
		std::string(kBackupDatabase) + "-shm", std::string(kBackupDatabase) + "-journal", kBackupFiles};
	return names;
}

bool isStoreEntry(const std::vector<std::string>& parts)
{
	if (parts.empty())
		return false;
	if (parts.front() == kBackupFiles)
		return true;
	// Database names count only at the top level: {"wardex.db"} is accepted and {"wardex.db", "x"}
	// is not, while {"files", "a", "b"} was accepted above, whatever its depth.
	const std::vector<std::string>& names = storeItemNames();
	return parts.size() == 1 && std::find(names.begin(), names.end(), parts.front()) != names.end();
}

bool writeBackup(const std::string& dataDirectory, const std::string& archivePath, const TarProgress& progress,
	std::string* error)
{
	Tar tar(archivePath, progress);
	std::vector<std::string> paths{dataDirectory + "/" + kBackupDatabase, dataDirectory + "/" + kBackupFiles};
	// The chain stops at the first step that fails, so finish runs only once both paths have been
	// written.
	bool ok = tar.open() && tarDirectory(tar, paths) && tar.finish();
	return report(ok, tar.error(), error);
}

bool readBackup(const std::string& archivePath, const std::string& stagingDirectory, const TarProgress& progress,
	std::string* error, const ExtractLimits& limits)
{
	Untar untar(archivePath, progress);
	// Opened before the directory is made, so an archive that cannot be opened leaves nothing to
	// remove. mkdir in turn fails on an existing directory, so the removal further down only ever
	// meets a directory this call created.
	if (!untar.open())
		return report(false, untar.error(), error);
	// Backups hold passwords: the staging directory is for our user alone.
	if (::mkdir(stagingDirectory.c_str(), 0700) != 0)
		return report(false,
			"cannot create staging directory " + stagingDirectory + ": " + zt::sysctlErrorStr("mkdir", errno), error);
	::chmod(stagingDirectory.c_str(), 0700);
	if (importBackup(untar, stagingDirectory, limits))
		return report(true, "", error);
	removeTreeInSlices(stagingDirectory, [&](uint64_t removed) {
		if (progress)
			progress("removing what was extracted: " + std::to_string(removed) + " entries");
	});
	return report(false, untar.error(), error);
}
