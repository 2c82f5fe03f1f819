// Committing a transaction: removals and links first, then the files moved
// into place (renamed, or copied across file systems), and the package
// database and the run's markers last. The plan is first kept on flash as a
// journal, so that a commit cut short (a power loss, a kill) is finished by
// the next run: a move whose source is gone while its target is there was
// done before, and is passed over. A real write error (no space, a failing
// disk, a directory in the way) ends the commit: what it created is taken
// away again, the temporaries are deleted, and as the database entries come
// last, no package is recorded whose files are not all there.
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// The tests' stand-in for a power loss: with WARDEX_INSTALLER_KILL_BEFORE_MOVE
// set to k, the run dies just before its k-th move.
void dieBeforeMoveWhenAsked()
{
	static const char* at = std::getenv("WARDEX_INSTALLER_KILL_BEFORE_MOVE");
	static unsigned long moves = 0;
	if (at && std::strtoul(at, nullptr, 10) == ++moves)
		std::raise(SIGKILL);
}

}  // namespace

bool FileTransaction::fail(const std::string& target, int error)
{
	failedTarget_ = target;
	failedError_ = error;
	return false;
}

bool FileTransaction::failAtLink(const std::string& target, const std::string& link)
{
	failedLink_ = link;
	return fail(target, ELOOP);
}

bool FileTransaction::blockedByLink()
{
	for (const auto& [target, operation] : operations_) {
		if (operation.kind == kRemove)
			continue;
		std::string link = linkOnTheWay(target);
		if (!link.empty())
			return !failAtLink(target, link);
	}
	return false;
}

bool FileTransaction::commitRemovalOrLink(const std::string& target, const Operation& operation)
{
	std::string host = hostPath(target);
	// A directory link put in place since the plan was made (a manifest waits
	// for the next start): what it leads to is not ours to remove or replace.
	std::string link = linkOnTheWay(target);
	if (!link.empty())
		return operation.kind == kRemove || failAtLink(target, link);
	if (operation.kind == kRemove) {
		if (::unlink(host.c_str()) != 0 && (errno == EISDIR || errno == EPERM))
			removeDirectory(target);
	} else if (operation.kind == kLink) {
		makeDirs(parentDir(target));
		::unlink(host.c_str());
		if (::symlink(operation.source.c_str(), host.c_str()) != 0) {
			int error = errno;  // printing may change errno
			std::perror("symlink");
			return fail(target, error);
		}
	}
	return true;
}

bool FileTransaction::commitMove(const std::string& target, Operation& operation, std::vector<std::string>& created)
{
	std::string link = linkOnTheWay(target);
	if (!link.empty())
		return failAtLink(target, link);
	makeDirs(parentDir(target));
	// Only what this transaction wrote itself is taken away again on failure.
	bool fresh = operation.kind == kMoveTemporary && !pathExists(target);
	if (::rename(hostPath(operation.source).c_str(), hostPath(target).c_str()) == 0) {
		if (fresh)
			created.push_back(target);
		return true;
	}
	int error = errno;
	if (error == EXDEV) {
		operation.staged = operation.kind == kMoveTemporary;
		operation.kind = kCopy;
		if (fresh)
			created.push_back(target);
		prepareCopyTarget(target);
		return true;
	}
	// Moved already, by a run that was cut short or a manifest committed twice.
	if (error == ENOENT && !pathExists(operation.source) && pathExists(target))
		return true;
	std::perror("rename");
	return fail(target, error);
}

bool FileTransaction::commitCopy(const std::string& target, const Operation& operation)
{
	if (!copyFile(operation.source, target, showSpinner_)) {
		fail(target, errno);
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
	failedLink_.clear();
	std::vector<std::string> created;
	// Without room for the journal the commit still goes on, as it would
	// have without one.
	bool journaled = !operations_.empty();
	if (journaled)
		writeManifest(kCommitJournal);
	bool ok = true;
	for (auto& [target, operation] : operations_)
		if (ok && (operation.kind == kRemove || operation.kind == kLink))
			ok = commitRemovalOrLink(target, operation);
	for (bool records : {false, true}) {
		for (auto& [target, operation] : operations_)
			if (ok && isRecord(target) == records &&
				(operation.kind == kMoveExisting || operation.kind == kMoveTemporary)) {
				dieBeforeMoveWhenAsked();
				ok = commitMove(target, operation, created);
			}
		for (auto& [target, operation] : operations_)
			if (ok && isRecord(target) == records && operation.kind == kCopy)
				ok = commitCopy(target, operation);
	}
	if (!ok)
		abandonCommit(created);
	if (journaled)
		std::remove(hostPath(kCommitJournal).c_str());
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
