#include "platform/kitbag/files.h"

#include "platform/kitbag/write_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace zt {

namespace {

// Atomic so that a test may swap them while a worker thread writes.
std::atomic<decltype(FileCalls::write)> writeCall{::write};
std::atomic<decltype(FileCalls::fsync)> fsyncCall{::fsync};

// Keeps the temporary name within NAME_MAX even for a long target name.
constexpr size_t kMaxTempStem = 200;

struct DirAndName {
	std::string dir;
	std::string name;
};

DirAndName splitPath(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return {".", path};
	return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

bool syncDirectory(const std::string& dir)
{
	int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	int rc = ::fsync(fd);
	// Some file systems cannot fsync a directory at all; the rename is then
	// as durable as they make it.
	bool ok = rc == 0 || errno == EINVAL;
	::close(fd);
	return ok;
}

// A temporary file beside a target; removed again unless commit() renamed it
// into place.
class TempFile {
public:
	explicit TempFile(const std::string& target) : target_(target)
	{
		auto [dir, base] = splitPath(target);
		dir_ = std::move(dir);
		if (base.empty() || base == "." || base == "..")
			return;
		std::string stem = base.substr(0, kMaxTempStem);
		std::string name = (dir_ == "/" ? "/" : dir_ + "/") + "." + stem + ".tmp-XXXXXX";
		fd_ = ::mkostemp(name.data(), O_CLOEXEC);
		if (fd_ >= 0)
			path_ = name;
	}
	~TempFile()
	{
		if (fd_ >= 0)
			::close(fd_);
		if (!path_.empty())
			::unlink(path_.c_str());
	}
	TempFile(const TempFile&) = delete;
	TempFile& operator=(const TempFile&) = delete;

	int fd() const { return fd_; }

	// Flushes, closes and renames the file into place, then makes the
	// rename durable.
	bool commit()
	{
		if (fd_ < 0)
			return false;
		bool ok = syncFile(fd_);
		ok = ::close(fd_) == 0 && ok;
		fd_ = -1;
		if (!ok || ::rename(path_.c_str(), target_.c_str()) != 0)
			return false;
		path_.clear();
		return syncDirectory(dir_);
	}

private:
	std::string target_;
	std::string dir_;
	std::string path_;
	int fd_ = -1;
};

}  // namespace

FileCalls fileCalls() { return {writeCall.load(), fsyncCall.load()}; }

FileCalls replaceFileCalls(FileCalls calls)
{
	return {writeCall.exchange(calls.write), fsyncCall.exchange(calls.fsync)};
}

bool syncFile(int fd) { return fsyncCall.load(std::memory_order_relaxed)(fd) == 0; }

bool writeAll(int fd, const char* p, size_t n)
{
	while (n > 0) {
		ssize_t w = writeCall.load(std::memory_order_relaxed)(fd, p, n);
		if (w < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		p += w;
		n -= size_t(w);
	}
	return true;
}

bool copyFile(const std::string& from, const std::string& to)
{
	int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
	if (in < 0)
		return false;
	struct stat st;
	// Only regular files: a FIFO or device would block or never end.
	if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
		::close(in);
		return false;
	}
	TempFile tmp(to);
	bool ok = tmp.fd() >= 0 && ::fchmod(tmp.fd(), st.st_mode & 07777) == 0;
	char buf[64 * 1024];
	while (ok) {
		ssize_t n = ::read(in, buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			ok = n == 0;
			break;
		}
		ok = writeAll(tmp.fd(), buf, size_t(n));
	}
	::close(in);
	return ok && tmp.commit();
}

bool writeFileAtomic(const std::string& path, const std::string& bytes, mode_t mode)
{
	TempFile tmp(path);
	return tmp.fd() >= 0 && ::fchmod(tmp.fd(), mode & 07777) == 0 && writeAll(tmp.fd(), bytes.data(), bytes.size()) &&
		tmp.commit();
}

}  // namespace zt
