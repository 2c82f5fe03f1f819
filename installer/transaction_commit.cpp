// Committing a transaction: removals and links first, then the files moved
// into place (renamed, or copied across file systems), and the package
// database and the run's markers last. A write that fails ends the commit:
// what it created is taken away again, the temporaries are deleted, and as
// the database entries come last, no package is recorded whose files are
// not all there.
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace installer {

namespace {

// What tells the system that a package is installed.
bool isRecord(const std::string& target)
{
	return target.compare(0, std::strlen(kDatabaseDir), kDatabaseDir) == 0 || target == kChangedMarker ||
		target == kUpgradedMarker || target == kBrandingMarker;
}

// Truncation frees the target's blocks before the copy needs them. A link is
// taken away rather than followed, so a copy never lands in what it points to.
void prepareCopyTarget(const std::string& target)
{
	struct stat st {};
	std::string host = hostPath(target);
	if (::lstat(host.c_str(), &st) != 0)
		return;
	if (S_ISLNK(st.st_mode)) {
		::unlink(host.c_str());
	} else if (S_ISREG(st.st_mode)) {
		int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW);
		if (fd >= 0) {
			if (st.st_size > 512 && ::ftruncate(fd, 512) != 0)
				std::perror("truncate");
			::close(fd);
		}
	}
}

}  // namespace

bool FileTransaction::fail(const std::string& target)
{
	failedTarget_ = target;
	failedError_ = errno;
	return false;
}

bool FileTransaction::commitRemovalOrLink(const std::string& target, const Operation& operation)
{
	std::string host = hostPath(target);
	if (operation.kind == kRemove) {
		if (::unlink(host.c_str()) != 0 && (errno == EISDIR || errno == EPERM))
			removeDirectory(target);
	} else if (operation.kind == kLink) {
		makeDirs(parentDir(target));
		::unlink(host.c_str());
		if (::symlink(operation.source.c_str(), host.c_str()) != 0) {
			std::perror("symlink");
			return fail(target);
		}
	}
	return true;
}

bool FileTransaction::commitMove(const std::string& target, Operation& operation, std::vector<std::string>& created)
{
	makeDirs(parentDir(target));
	// Only what this transaction wrote itself is taken away again on failure.
	bool fresh = operation.kind == kMoveTemporary && !pathExists(target);
	if (::rename(hostPath(operation.source).c_str(), hostPath(target).c_str()) == 0) {
		if (fresh)
			created.push_back(target);
		return true;
	}
	if (errno == EXDEV) {
		operation.staged = operation.kind == kMoveTemporary;
		operation.kind = kCopy;
		if (fresh)
			created.push_back(target);
		prepareCopyTarget(target);
		return true;
	}
	std::perror("rename");
	// A source that is gone has nothing to write (a manifest committed twice).
	return errno == ENOENT || fail(target);
}

bool FileTransaction::commitCopy(const std::string& target, const Operation& operation)
{
	if (!copyFile(operation.source, target, showSpinner_)) {
		fail(target);
		::unlink(hostPath(target).c_str());  // cut short, it is of no use to anyone
		return false;
	}
	if (operation.staged)
		::unlink(hostPath(operation.source).c_str());
	return true;
}

bool FileTransaction::commit(bool showSpinner)
{
	showSpinner_ = showSpinner;
	failedTarget_.clear();
	failedError_ = 0;
	std::vector<std::string> created;
	bool ok = true;
	for (auto& [target, operation] : operations_)
		if (ok && (operation.kind == kRemove || operation.kind == kLink))
			ok = commitRemovalOrLink(target, operation);
	for (bool records : {false, true}) {
		for (auto& [target, operation] : operations_)
			if (ok && isRecord(target) == records &&
				(operation.kind == kMoveExisting || operation.kind == kMoveTemporary))
				ok = commitMove(target, operation, created);
		for (auto& [target, operation] : operations_)
			if (ok && isRecord(target) == records && operation.kind == kCopy)
				ok = commitCopy(target, operation);
	}
	if (!ok)
		abandonCommit(created);
	return ok;
}

void FileTransaction::abandonCommit(const std::vector<std::string>& created)
{
	int error = failedError_;
	for (const std::string& target : created)
		::unlink(hostPath(target).c_str());
	for (auto& [target, operation] : operations_)
		if (operation.kind == kMoveTemporary || (operation.kind == kCopy && operation.staged))
			::unlink(hostPath(operation.source).c_str());
	operations_.clear();
	failedError_ = error;
}

}  // namespace installer
