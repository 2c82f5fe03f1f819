#include "platform/kitbag/plain_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zt {

namespace {

void say(std::string* why, const std::string& text)
{
	if (why)
		*why = text;
}

}  // namespace

int openPlainFile(const std::string& path, std::string* why, struct stat* st, int dirFd)
{
	static_assert(AT_FDCWD == -100, "the default folder of openPlainFile is the working directory");
	int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		// O_NOFOLLOW refuses a link at the last part with ELOOP.
		say(why, errno == ELOOP ? std::string("a symbolic link") : std::string(std::strerror(errno)));
		return -1;
	}
	struct stat own;
	struct stat* s = st ? st : &own;
	if (::fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
		say(why, "not a plain file");
		::close(fd);
		return -1;
	}
	// Reads of a regular file never wait anyway; blocking again keeps a later
	// reader from meeting EAGAIN on a file system that might give it.
	::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

bool readPlainFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string* why)
{
	bytes.clear();
	struct stat st;
	int fd = openPlainFile(path, why, &st);
	if (fd < 0)
		return false;
	const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
	if (uint64_t(st.st_size) > maxBytes) {
		say(why, tooLarge);
		::close(fd);
		return false;
	}
	bytes.reserve(size_t(st.st_size));
	char buf[65536];
	for (;;) {
		ssize_t n = ::read(fd, buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			say(why, std::strerror(errno));
			break;
		}
		if (n == 0) {
			::close(fd);
			return true;
		}
		// The file may grow after the stat: the bound holds for what is read.
		if (bytes.size() + size_t(n) > maxBytes) {
			say(why, tooLarge);
			break;
		}
		bytes.append(buf, size_t(n));
	}
	::close(fd);
	bytes.clear();
	return false;
}

}  // namespace zt
