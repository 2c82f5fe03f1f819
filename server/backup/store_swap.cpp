// Staging directory of an import, the swap into the data directory's place
// and the recovery after a kill.
#include "server/backup/store_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/files/filetool.h"

namespace {

void say(const std::string& text) { zt::logLine({}, "App: " + text); }

bool exists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

bool failed(const std::string& operation, std::string* error)
{
	if (error)
		*error = zt::sysctlErrorStr(operation, errno);
	return false;
}

}  // namespace

ImportPlaces importPlacesFor(const std::string& dataDir)
{
	ImportPlaces places;
	places.dataDir = dataDir;
	while (places.dataDir.size() > 1 && places.dataDir.back() == '/')
		places.dataDir.pop_back();
	places.staging = places.dataDir + ".import";
	places.replaced = places.dataDir + ".replaced";
	return places;
}

void recoverInterruptedImport(const std::string& dataDir)
{
	ImportPlaces places = importPlacesFor(dataDir);
	if (!exists(places.dataDir) && exists(places.replaced)) {
		say("putting back the store of an interrupted import");
		if (::rename(places.replaced.c_str(), places.dataDir.c_str()) != 0)
			say(zt::sysctlErrorStr("rename", errno));
	}
	for (const std::string& leftover : {places.staging, places.replaced})
		if (exists(leftover)) {
			say("removing leftover " + leftover);
			deleteNode(leftover);
		}
}

bool makeStagingDirectory(const ImportPlaces& places, std::string* error)
{
	std::string parent = parentDirectory(places.dataDir);
	if (!parent.empty() && !createDirectoryParents(parent)) {
		if (error)
			*error = "cannot create " + parent;
		return false;
	}
	if (::mkdir(places.staging.c_str(), 0700) != 0)
		return failed("mkdir", error);
	::chmod(places.staging.c_str(), 0700);  // whatever the umask
	return true;
}

bool swapInStaging(const ImportPlaces& places, std::string* error)
{
	if (!exists(places.dataDir)) {
		if (::rename(places.staging.c_str(), places.dataDir.c_str()) != 0)
			return failed("rename", error);
		return true;
	}
	if (::renameat2(AT_FDCWD, places.staging.c_str(), AT_FDCWD, places.dataDir.c_str(), RENAME_EXCHANGE) == 0) {
		// The staging name now holds the old store.
		deleteNode(places.staging);
		return true;
	}
	if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
		return failed("renameat2", error);
	if (::rename(places.dataDir.c_str(), places.replaced.c_str()) != 0)
		return failed("rename", error);
	if (::rename(places.staging.c_str(), places.dataDir.c_str()) != 0) {
		bool ok = failed("rename", error);
		::rename(places.replaced.c_str(), places.dataDir.c_str());
		return ok;
	}
	deleteNode(places.replaced);
	return true;
}
