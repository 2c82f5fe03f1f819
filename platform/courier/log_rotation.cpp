// Rotating a log file that grew past its limit.
#include "platform/courier/log_rotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zt {

uint64_t logFileLimit()
{
	const char* text = std::getenv("WARDEX_LOG_MAX_BYTES");
	if (!text || !*text)
		return kDefaultLogFileBytes;
	char* end = nullptr;
	// strtoull reports overflow only through errno and leaves it alone on success, so a stale
	// value must be cleared first.
	errno = 0;
	unsigned long long value = std::strtoull(text, &end, 10);
	// "5MB" stops at the M and gives the default; "-1" would parse and wrap to a huge limit, hence
	// the sign test.
	if (*end || errno || text[0] == '-')
		return kDefaultLogFileBytes;
	return value < kMinLogFileBytes ? kMinLogFileBytes : value;
}

namespace {

// The path the descriptor was opened with; "" when it is gone or unknown.
std::string pathOf(int fd)
{
	char link[64];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	char path[4096];
	ssize_t size = ::readlink(link, path, sizeof path - 1);
	if (size <= 0 || path[0] != '/')
		return "";
	std::string p(path, size_t(size));
	static const std::string deleted = " (deleted)";
	// Linux appends this suffix to the link of an unlinked file; renaming by such a name would
	// miss the file.
	if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
		return "";
	return p;
}

}  // namespace

// Renaming leaves the open descriptor on the old file, so dup2 then puts the new file under the
// same number and the stream keeps working unchanged.
bool rotateFullLogFile(std::FILE* stream, uint64_t limit)
{
	int fd = ::fileno(stream);
	struct stat file {};
	if (fd < 0 || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || uint64_t(file.st_size) < limit)
		return false;
	std::string path = pathOf(fd);
	if (path.empty() || ::rename(path.c_str(), (path + ".1").c_str()) != 0)
		return false;
	int fresh = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, file.st_mode & 0777);
	if (fresh < 0)
		return false;
	struct stat errors {};
	// Device and inode together identify a file, so standard error directed elsewhere stays put.
	if (fd != STDERR_FILENO && ::fstat(STDERR_FILENO, &errors) == 0 && errors.st_dev == file.st_dev &&
		errors.st_ino == file.st_ino)
		::dup2(fresh, STDERR_FILENO);
	::dup2(fresh, fd);
	::close(fresh);
	return true;
}

}  // namespace zt
