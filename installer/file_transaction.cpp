/*
 * Builds a plan of file changes in a map with one operation per target path, so a later request
 * for a path replaces the earlier one. New content goes at once to a temporary file near its
 * target or in /ram or /tmp, while removals, moves and links only enter the map. A replaced or
 * cancelled operation takes its temporary file with it, and rollback does the same for the whole
 * plan. Operations hold device paths, which hostPath translates at the system calls.
 */
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"
#include "installer/staged_files.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace installer {

namespace {

// Leaves room for the bytes an estimate tends to miss.
bool fits(const std::string& dir, unsigned sizeEstimate, bool& decided)
{
	struct statfs fs {};
	if (::statfs(hostPath(dir).c_str(), &fs) != 0)
		return false;
	decided = true;
	uint32_t free = uint32_t(uint32_t(fs.f_bsize) * uint32_t(fs.f_bfree));
	// The sum is 64 bits wide so that it cannot wrap; an estimate of 1000 needs at least 1101 free
	// bytes.
	return uint64_t(sizeEstimate) + sizeEstimate / 10 < free;
}

std::string temporaryDir(const std::string& target, unsigned sizeEstimate)
{
	if (sizeEstimate != 0) {
		for (std::string dir = parentDir(target);;) {
			bool decided = false;
			bool room = fits(dir, sizeEstimate, decided);
			if (decided)
				return room ? dir : "/ram";
			// The target's directory may not exist yet, so the walk climbs until statfs answers.
			// parentDir returns these two unchanged, so without this stop the loop would not end.
			if (dir == "/" || dir == ".")
				break;
			dir = parentDir(dir);
		}
		return "/ram";
	}
	return pathExists("/ram") ? "/ram" : "/tmp";
}

}  // namespace

std::ofstream FileTransaction::createFile(const std::string& target, unsigned sizeEstimate, unsigned mode)
{
	std::string dir = temporaryDir(target, sizeEstimate);
	std::string pattern = hostPath(dir == "/" ? "/tmpXXXXXX" : dir + "/tmpXXXXXX");
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	int fd = ::mkstemp(name.data());  // 0600 until the mode is released
	if (fd < 0)
		return std::ofstream();
	::close(fd);
	std::string hostName(name.data());
	std::string temporary = (dir == "/" ? std::string() : dir) + hostName.substr(hostName.rfind('/'));
	noteStaged(temporary);
	setOperation(target, {kMoveTemporary, temporary, mode});
	return std::ofstream(hostName, std::ios::binary | std::ios::trunc);
}

void FileTransaction::releaseMode(const std::string& target)
{
	auto it = operations_.find(target);
	if (it != operations_.end() && it->second.kind == kMoveTemporary && it->second.mode != 0)
		::chmod(hostPath(it->second.source).c_str(), it->second.mode & 07777);
}

void FileTransaction::setOperation(const std::string& target, Operation operation)
{
	// Dropped first because emplace keeps an existing entry, which would lose the new operation.
	dropOperation(target);
	operations_.emplace(target, std::move(operation));
}

void FileTransaction::dropOperation(const std::string& target)
{
	auto it = operations_.find(target);
	if (it == operations_.end())
		return;
	if (it->second.kind == kMoveTemporary)
		::unlink(hostPath(it->second.source).c_str());
	operations_.erase(it);
}

void FileTransaction::scheduleRemove(const std::string& path)
{
	// With nothing at the path, dropping a pending creation is enough.
	if (!pathExists(path))
		dropOperation(path);
	else
		setOperation(path, {kRemove, ""});
}

void FileTransaction::scheduleMove(const std::string& source, const std::string& target)
{
	setOperation(target, {kMoveExisting, source});
}

void FileTransaction::scheduleLink(const std::string& pointsTo, const std::string& linkPath)
{
	setOperation(linkPath, {kLink, pointsTo});
}

bool FileTransaction::claimDirectory(const std::string& path)
{
	auto it = operations_.find(path);
	if (it != operations_.end()) {
		if (it->second.kind != kRemove)
			return false;
		operations_.erase(it);
	}
	struct stat st {};
	if (::stat(hostPath(path).c_str(), &st) != 0)
		return true;
	return S_ISDIR(st.st_mode);
}

void FileTransaction::rollback()
{
	for (auto& [target, operation] : operations_)
		if (operation.kind == kMoveTemporary)
			::unlink(hostPath(operation.source).c_str());
	operations_.clear();
}

}  // namespace installer
