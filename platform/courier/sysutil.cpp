/*
 * Thin wrappers over POSIX and glibc calls that turn their results into strings and plain success
 * values. The functions keep no state between calls and can be used in any order, though
 * ignoreSigpipe changes the whole process.
 */
#include "platform/courier/sysutil.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bedrock/paths.h"

#ifndef WARDEX_MIN_TAL_VERSION
#error "WARDEX_MIN_TAL_VERSION must be defined by the build"
#endif

namespace zt {

std::string sysctlErrorStr(const std::string& operation, int err)
{
	// Both sign conventions end up the same: 2 and -2 each give "No such file or directory".
	if (err < 0)
		err = -err;
	char buf[128];
	// The GNU strerror_r: returns either buf or a static text.
	const char* text = ::strerror_r(err, buf, sizeof buf);
	return operation + ": " + text;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
	int fd;
	do
		fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return false;
	const char* at = bytes.data();
	size_t left = bytes.size();
	while (left > 0) {
		ssize_t n = ::write(fd, at, left);
		if (n < 0 && errno == EINTR)
			continue;
		// A result of 0 counts as failure too, since retrying without progress could loop forever.
		// A short write just moves on to the remaining bytes.
		if (n <= 0) {
			::close(fd);
			return false;
		}
		at += n;
		left -= size_t(n);
	}
	// close reports delayed write errors on some file systems (NFS, quotas).
	return ::close(fd) == 0;
}

std::string backtraceString()
{
	void* frames[64];
	int n = ::backtrace(frames, 64);
	char** names = ::backtrace_symbols(frames, n);
	std::string out;
	// Frame 0 is this function.
	for (int i = 1; i < n; i++) {
		// backtrace_symbols returns null when it cannot allocate; raw addresses are listed then.
		if (names) {
			out += names[i];
		} else {
			char addr[32];
			std::snprintf(addr, sizeof addr, "%p", frames[i]);
			out += addr;
		}
		out += '\n';
	}
	// The array and its strings are one allocation, so a single free releases them, and null is
	// fine.
	std::free(names);
	return out;
}

std::string findFile(const std::string& path, bool preferOverride)
{
	if (preferOverride && !path.empty() && path[0] == '/') {
		// The prefix alone goes through platformPath; the router path is appended as given, its
		// leading slash serving as separator.
		std::string override = platformPath("/flash/override") + path;
		struct stat st;
		if (::stat(override.c_str(), &st) == 0)
			return override;
	}
	return platformPath(path);
}

uint32_t getMinTalVersion() { return uint32_t(WARDEX_MIN_TAL_VERSION); }

void ignoreSigpipe()
{
	struct sigaction sa {};
	sa.sa_handler = SIG_IGN;
	sigemptyset(&sa.sa_mask);
	::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace zt
