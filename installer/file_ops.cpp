/*
 * File operations on paths that stay as the caller wrote them until hostPath maps them at the
 * system call, so parents and components are worked out on the unmapped text. copyFile reports a
 * failure through its result and errno, while makeDirs and removeDirectory return nothing.
 */
#include "installer/file_ops.h"

#include "installer/router_paths.h"
#include "platform/kitbag/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace installer {

namespace {

constexpr size_t kCopyChunk = 0x4000;
constexpr long kSpinnerTicks = 20;

// Clock ticks, never 0: a failed call gives 30000 minus the error number.
long tickCount()
{
	struct tms unused {};
	clock_t ticks = ::times(&unused);
	if (ticks == clock_t(-1))
		return 30000 - errno;
	return long(ticks) + 30000;
}

// Turns one character in place; last_ is 0 until the first one is drawn, which needs no backspace
// before it.
class Spinner {
public:
	explicit Spinner(bool shown) : shown_(shown) {}
	void step()
	{
		if (!shown_)
			return;
		long now = tickCount();
		if (last_ == 0) {
			last_ = now;
			std::fputc(kChars[index_++ % 4], stdout);
		} else if (now - last_ > kSpinnerTicks) {
			// Moves on by one interval, not to now: with last_ at 1000 and now at 1100 it becomes
			// 1020, and the next steps catch up.
			last_ += kSpinnerTicks;
			std::fputc('\b', stdout);
			std::fputc(kChars[index_++ % 4], stdout);
		} else {
			return;
		}
		std::fflush(stdout);
	}

private:
	static constexpr char kChars[] = {'|', '/', '-', '\\'};
	bool shown_;
	long last_ = 0;
	unsigned index_ = 0;
};

}  // namespace

// Trailing slashes are dropped first: "/a/b//" gives "/a", "/a" gives "/" and "a" gives ".".
std::string parentDir(const std::string& path)
{
	std::string p = path;
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	size_t slash = p.rfind('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	p.resize(slash);
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	return p;
}

void makeDirs(const std::string& path)
{
	if (path.empty() || path == "/" || path == ".")
		return;
	struct stat st {};
	if (::stat(hostPath(path).c_str(), &st) == 0)
		return;
	makeDirs(parentDir(path));
	::mkdir(hostPath(path).c_str(), 0777);
}

// For "/flash/rw/pckg/x" this tests "/flash/rw" and "/flash/rw/pckg", but neither "/flash" nor the
// path itself; an empty result means no link was found.
std::string linkOnTheWay(const std::string& path)
{
	// Each directory from the second level down to the last one above path.
	for (size_t slash = path.find('/', path.find_first_not_of('/')); slash != std::string::npos;) {
		size_t next = path.find('/', slash + 1);
		if (next == std::string::npos)
			break;
		std::string dir = path.substr(0, next);
		struct stat st {};
		if (::lstat(hostPath(dir).c_str(), &st) != 0)
			break;  // nothing below a missing directory exists either
		if (S_ISLNK(st.st_mode))
			return dir;
		slash = next;
	}
	return "";
}

bool copyFile(const std::string& source, const std::string& target, bool showSpinner)
{
	struct stat st {};
	if (::stat(hostPath(source).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	// O_NOFOLLOW: a link at the target (the boot image's, say) is not written through.
	int out = ::open(hostPath(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, st.st_mode & 0xfff);
	if (out < 0)
		return false;
	int in = ::open(hostPath(source).c_str(), O_RDONLY);
	if (in < 0) {
		::close(out);
		return false;
	}
	std::vector<char> chunk(kCopyChunk);
	Spinner spinner(showSpinner);
	bool ok = true;
	int error = 0;
	for (;;) {
		ssize_t got;
		do
			got = ::read(in, chunk.data(), chunk.size());
		while (got < 0 && errno == EINTR);
		if (got <= 0) {
			ok = got == 0;
			error = errno;
			break;
		}
		if (!zt::writeAll(out, chunk.data(), size_t(got))) {
			// Saved before perror and the closes, which can change errno.
			error = errno;
			std::perror(" write failed");
			ok = false;
			break;
		}
		spinner.step();
	}
	::close(in);
	// A delayed write error may show only here; an earlier failure keeps its own error number.
	if (::close(out) != 0 && ok) {
		error = errno;
		ok = false;
	}
	errno = error;  // the caller reports the failure
	return ok;
}

// Goes one level deep: names starting with a dot and filled subdirectories stay, and then rmdir
// leaves the directory too.
void removeDirectory(const std::string& path)
{
	DIR* dir = ::opendir(hostPath(path).c_str());
	if (dir) {
		// Names are gathered first so that nothing is deleted while the directory is being read.
		std::vector<std::string> names;
		while (dirent* entry = ::readdir(dir))
			if (entry->d_name[0] != '.')
				names.push_back(entry->d_name);
		::closedir(dir);
		for (const std::string& name : names)
			std::remove(hostPath(path + "/" + name).c_str());
	}
	::rmdir(hostPath(path).c_str());
}

}  // namespace installer
