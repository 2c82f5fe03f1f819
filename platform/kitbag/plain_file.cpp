#include "platform/kitbag/plain_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kitbag/files.h"

namespace zt {

namespace {

void say(std::string* why, const std::string& text)
{
	if (why)
		*why = text;
}

// The reason of a refused open: O_NOFOLLOW refuses a link at the last part
// with ELOOP; a write-only open without waiting refuses a FIFO nobody reads
// (or a device with nothing behind it) with ENXIO, and a folder with EISDIR.
std::string openRefusal(int error)
{
	if (error == ELOOP)
		return "a symbolic link";
	if (error == ENXIO || error == EISDIR)
		return "not a plain file";
	return std::strerror(error);
}

// Checks what fd opened: a regular file, else closed and refused. Then
// blocking again: reads and writes of a regular file never wait anyway, and a
// later caller should not meet EAGAIN on a file system that might give it.
int keepPlainFile(int fd, struct stat* st, std::string* why)
{
	struct stat own;
	struct stat* s = st ? st : &own;
	if (::fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
		say(why, "not a plain file");
		::close(fd);
		return -1;
	}
	::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

}  // namespace

int openPlainFile(const std::string& path, std::string* why, struct stat* st, int dirFd)
{
	static_assert(AT_FDCWD == -100, "the default folder of openPlainFile is the working directory");
	int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		say(why, openRefusal(errno));
		return -1;
	}
	return keepPlainFile(fd, st, why);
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

int createPlainFile(const std::string& path, std::string* why, mode_t mode, int dirFd)
{
	// No O_TRUNC: what is there is emptied only once it shows a plain file.
	int fd = ::openat(dirFd, path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
	if (fd < 0) {
		say(why, openRefusal(errno));
		return -1;
	}
	fd = keepPlainFile(fd, nullptr, why);
	if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
		say(why, std::strerror(errno));
		::close(fd);
		return -1;
	}
	return fd;
}

bool writePlainFile(const std::string& path, const std::string& bytes, std::string* why)
{
	int fd = createPlainFile(path, why);
	if (fd < 0)
		return false;
	bool written = writeAll(fd, bytes.data(), bytes.size());
	if (!written)
		say(why, std::strerror(errno));
	// close reports delayed write errors on some file systems.
	if (::close(fd) != 0 && written) {
		say(why, std::strerror(errno));
		written = false;
	}
	return written;
}

}  // namespace zt
