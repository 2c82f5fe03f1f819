// Staging directory of an import, the swap of the store's items into the
// data directory, and putting the old store back.
#include "server/backup/store_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/backup.h"
#include "archive/tree_removal.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/files/filetool.h"
#include "server/log/source_log.h"

namespace {

constexpr const char* kStagingSuffix = ".import";
constexpr const char* kReplacedSuffix = ".replaced";
// Made in the set-aside directory once every item of the old store is in
// it: from then on the data directory's store items are the new store's.
constexpr const char* kSetAsideMark = "set-aside";

using zt::LogLevel;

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

bool endsWith(const std::string& text, const std::string& end)
{
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Moves each store item that from holds into to; false at the first that
// cannot be moved.
bool moveStoreItems(const std::string& from, const std::string& to, std::string* error)
{
	for (const std::string& name : storeItemNames()) {
		std::string source = from + "/" + name;
		if (exists(source) && ::rename(source.c_str(), (to + "/" + name).c_str()) != 0)
			return failed("rename " + name, error);
	}
	return true;
}

void deleteStoreItems(const std::string& dir, const RemovalProgress& progress)
{
	for (const std::string& name : storeItemNames())
		removeStoreTree(dir + "/" + name, "the imported store", progress);
}

bool markSetAside(const std::string& replaced, std::string* error)
{
	int fd = ::open((replaced + "/" + kSetAsideMark).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return failed("open", error);
	::close(fd);
	return true;
}

// The old store back from the set-aside directory, which goes.
void putBackOldStore(const ImportPlaces& places, const RemovalProgress& progress)
{
	if (!exists(places.dataDir)) {
		// A whole data directory set aside: it takes its place again.
		if (::rename(places.replaced.c_str(), places.dataDir.c_str()) != 0)
			sayApp(LogLevel::Error, zt::sysctlErrorStr("rename", errno));
		return;
	}
	// Once the mark is there, the store items in the data directory are the
	// new store's; before it, they are old items not yet moved aside.
	if (exists(places.replaced + "/" + kSetAsideMark))
		deleteStoreItems(places.dataDir, progress);
	std::string error;
	if (!moveStoreItems(places.replaced, places.dataDir, &error))
		sayApp(LogLevel::Error, error);
}

}  // namespace

ImportPlaces importPlacesFor(const std::string& dataDir)
{
	ImportPlaces places;
	places.dataDir = dataDir;
	while (places.dataDir.size() > 1 && places.dataDir.back() == '/')
		places.dataDir.pop_back();
	places.staging = places.dataDir + kStagingSuffix;
	places.replaced = places.dataDir + kReplacedSuffix;
	return places;
}

bool isImportPlaceName(const std::string& dir)
{
	std::string name = importPlacesFor(dir).dataDir;
	return endsWith(name, kStagingSuffix) || endsWith(name, kReplacedSuffix);
}

void removeStoreTree(const std::string& path, const std::string& what, const RemovalProgress& progress)
{
	if (!removeTreeInSlices(path, [&](uint64_t removed) {
			if (progress)
				progress("removing " + what + ": " + std::to_string(removed) + " entries");
		}))
		sayApp(LogLevel::Warning, "could not remove all of " + path);
}

void recoverInterruptedImport(const std::string& dataDir, const RemovalProgress& progress)
{
	ImportPlaces places = importPlacesFor(dataDir);
	if (exists(places.replaced)) {
		sayApp(LogLevel::Warning, "putting back the store of an import that did not finish");
		putBackOldStore(places, progress);
	}
	for (const std::string& leftover : {places.staging, places.replaced})
		if (exists(leftover)) {
			sayApp(LogLevel::Info, "removing leftover " + leftover);
			removeStoreTree(leftover, "a leftover store", progress);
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
	if (::mkdir(places.dataDir.c_str(), 0700) != 0 && errno != EEXIST)
		return failed("mkdir", error);
	if (::mkdir(places.replaced.c_str(), 0700) != 0)
		return failed("mkdir", error);
	bool ok = moveStoreItems(places.dataDir, places.replaced, error) && markSetAside(places.replaced, error) &&
		moveStoreItems(places.staging, places.dataDir, error);
	if (!ok) {
		recoverInterruptedImport(places.dataDir);
		return false;
	}
	deleteNode(places.staging);
	return true;
}

void keepImportedStore(const std::string& dataDir, const RemovalProgress& progress)
{
	ImportPlaces places = importPlacesFor(dataDir);
	if (exists(places.replaced))
		removeStoreTree(places.replaced, "the old store", progress);
}
