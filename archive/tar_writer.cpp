// Writing backup archives: the temporary file, header and data blocks, and
// the walk over the archived paths.
#include "archive/tar_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/tar_format.h"
#include "archive/tree_walk.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/files.h"
#include "platform/kitbag/plain_file.h"

namespace {

constexpr size_t kFilePiece = 4096;  // bytes copied per read
constexpr size_t kEndBlocks = 2;     // zero blocks that end an archive

// An unbuffered output buffer over a file descriptor (not owned).
class FdOutBuf : public std::streambuf {
public:
	// error receives the errno of a write that failed: the compressing
	// stream above only learns that it failed, and the export must say why.
	FdOutBuf(int fd, int* error) : fd_(fd), error_(error) {}

protected:
	std::streamsize xsputn(const char* bytes, std::streamsize count) override
	{
		if (zt::writeAll(fd_, bytes, size_t(count)))
			return count;
		*error_ = errno;
		return 0;
	}
	int_type overflow(int_type c) override
	{
		if (traits_type::eq_int_type(c, traits_type::eof()))
			return traits_type::not_eof(c);
		char byte = traits_type::to_char_type(c);
		return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
	}

private:
	int fd_;
	int* error_;
};

std::string directoryOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The path up to and including its last '/', once one trailing '/' is
// dropped: "/data/files/" -> "/data/".
std::string parentPrefix(std::string path)
{
	if (!path.empty() && path.back() == '/')
		path.pop_back();
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file data that archiving path will copy: regular files only, links
// not followed, so that the progress ends at 100 %.
uint64_t archivedSize(const std::string& path)
{
	struct stat st {};
	if (::lstat(path.c_str(), &st) != 0)
		return 0;
	if (S_ISREG(st.st_mode))
		return uint64_t(st.st_size);
	uint64_t bytes = 0;
	if (S_ISDIR(st.st_mode))
		forEachEntryBelow(path, [&bytes](const TreeEntry& entry) {
			if (S_ISREG(entry.st.st_mode))
				bytes += uint64_t(entry.st.st_size);
		});
	return bytes;
}

bool writeZeros(Tar& tar, uint64_t count)
{
	static const char zeros[kTarBlockSize] = {};
	while (count > 0) {
		size_t piece = size_t(std::min<uint64_t>(count, sizeof zeros));
		if (!tar.write(zeros, piece))
			return false;
		count -= piece;
	}
	return true;
}

bool writePadding(Tar& tar, uint64_t size)
{
	return size % kTarBlockSize == 0 || writeZeros(tar, kTarBlockSize - size % kTarBlockSize);
}

// Copies exactly size bytes of an open file into the archive: a file that
// has shrunk is made up with zero bytes, one that has grown is cut.
bool copyFileData(Tar& tar, int fd, uint64_t size, const std::string& path)
{
	char piece[kFilePiece];
	uint64_t copied = 0;
	while (copied < size) {
		ssize_t n = ::read(fd, piece, size_t(std::min<uint64_t>(sizeof piece, size - copied)));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return tar.fail("read failed: " + path + ": " + zt::sysctlErrorStr("read", errno));
		if (n == 0)
			break;
		if (!tar.write(piece, size_t(n)))
			return tar.fail("put data failed: " + path);
		copied += uint64_t(n);
		tar.addDone(uint64_t(n));
	}
	if (copied < size && !writeZeros(tar, size - copied))
		return tar.fail("put data failed: " + path);
	if (!writePadding(tar, size))
		return tar.fail("put padding failed: " + path);
	return true;
}

}  // namespace

Tar::Tar(std::string name, TarProgress progress) : name_(std::move(name)), progress_(std::move(progress)) {}

Tar::~Tar() { drop(); }

void Tar::log(zt::LogLevel level, const std::string& text) const
{
	zt::logLine(level, {}, "Tar " + name_ + ": " + text);
}

bool Tar::fail(const std::string& text)
{
	log(zt::LogLevel::Warning, text);
	if (error_.empty())
		error_ = text;
	return false;
}

void Tar::addDone(uint64_t bytes)
{
	done_ += bytes;
	if (progress_)
		progress_(tarProgressText(done_, total_));
}

void Tar::drop()
{
	stream_.reset();
	fileStream_.reset();
	fileBuffer_.reset();
	if (fd_ >= 0)
		::close(fd_);
	fd_ = -1;
	if (!tempPath_.empty())
		::unlink(tempPath_.c_str());
	tempPath_.clear();
}

bool Tar::open()
{
	drop();
	// Hidden, beside the archive: the rename at the end stays on one file
	// system. mkstemp makes it 0600 whatever the umask: backups hold passwords.
	size_t slash = name_.rfind('/');
	std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
	std::string temp = directoryOf(name_) + "/." + base.substr(0, 200) + ".tmp-XXXXXX";
	fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
	if (fd_ < 0)
		return fail("ofstream failed: " + temp + ": " + zt::sysctlErrorStr("open", errno));
	tempPath_ = temp;
	::fchmod(fd_, 0600);
	writeErrno_ = 0;
	fileBuffer_ = std::make_unique<FdOutBuf>(fd_, &writeErrno_);
	fileStream_ = std::make_unique<std::ostream>(fileBuffer_.get());
	stream_ = std::make_unique<ozstream>(*fileStream_, ZFraming::gzip);
	return true;
}

bool Tar::write(const void* bytes, size_t count)
{
	if (!stream_)
		return false;
	if (stream_->rdbuf()->sputn(static_cast<const char*>(bytes), std::streamsize(count)) == std::streamsize(count))
		return true;
	drop();
	if (writeErrno_)
		fail(zt::sysctlErrorStr("write", writeErrno_));
	return false;
}

bool Tar::finish()
{
	if (!stream_)
		return fail("no archive to finish");
	// An incomplete gzip member must not pass for a backup, so the end of
	// the compressed stream and the sync are checked before the rename.
	std::string failure;
	if (!stream_->close())
		failure = "finishing gzip stream failed" + (writeErrno_ ? ": " + zt::sysctlErrorStr("write", writeErrno_) : "");
	else if (!zt::syncFile(fd_))
		failure = "sync failed: " + zt::sysctlErrorStr("fsync", errno);
	else if (::rename(tempPath_.c_str(), name_.c_str()) != 0)
		failure = "rename failed: " + zt::sysctlErrorStr("rename", errno);
	else
		tempPath_.clear();
	drop();
	if (!failure.empty())
		return fail(failure);
	int dir = ::open(directoryOf(name_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0) {
		::fsync(dir);
		::close(dir);
	}
	return true;
}

bool tarWriteHeader(Tar& tar, const std::string& name, char type, uint64_t size)
{
	uint64_t now = uint64_t(std::time(nullptr));
	// A header's name field turns '\' into '/', which would make "..\x",
	// a name like any other here, a way up: such a name goes whole into a
	// long-name entry, which readers take over the field.
	if (name.size() >= kTarNameWidth || name.find('\\') != std::string::npos) {
		// GNU long name: an entry whose data is the whole name and its zero byte.
		TarBlock longName = tarHeaderBlock(kTarLongNameEntry, kTarLongName, name.size() + 1, now);
		if (!tar.write(longName.data(), longName.size()) || !tar.write(name.c_str(), name.size() + 1) ||
			!writePadding(tar, name.size() + 1))
			return false;
	}
	TarBlock block = tarHeaderBlock(name, type, size, now);
	return tar.write(block.data(), block.size());
}

namespace {

// Archives the regular file name of the open folder dirFd under archiveName;
// shown names it in the failures.
bool tarWriteFileAt(Tar& tar, int dirFd, const std::string& name, const std::string& archiveName,
	const std::string& shown)
{
	// Opened before the header is written: the header's size is the open
	// file's. Neither a link nor a FIFO swapped in meanwhile is opened.
	struct stat st {};
	int fd = zt::openPlainFile(name, nullptr, &st, dirFd);
	if (fd < 0)
		return tar.fail("ifstream failed: " + shown);
	bool ok;
	if (!tarWriteHeader(tar, archiveName, kTarFile, uint64_t(st.st_size)))
		ok = tar.fail("write header failed " + shown);
	else
		ok = copyFileData(tar, fd, uint64_t(st.st_size), shown);
	::close(fd);
	return ok;
}

// Archives what is below a folder, each entry opened relative to the folder
// that holds it: a tree deeper than a path may be long is archived whole
// (its names go into GNU long-name entries).
class TreeArchiver : public TreeVisitor {
public:
	// top: the folder's path, archived as prefix ("files/").
	TreeArchiver(Tar& tar, const std::string& top, const std::string& prefix) : tar_(tar), top_(top), prefix_(prefix) {}

	bool visit(const TreeEntry& entry) override
	{
		std::string shown = top_ + entry.path;
		if (S_ISLNK(entry.st.st_mode)) {
			tar_.log(zt::LogLevel::Debug, "skip symlink " + shown);
			return true;
		}
		if (S_ISDIR(entry.st.st_mode)) {
			if (!tarWriteHeader(tar_, prefix_ + entry.path + "/", kTarDirectory, 0))
				return tar_.fail("write dir header failed " + shown);
			return true;
		}
		if (!S_ISREG(entry.st.st_mode)) {
			tar_.log(zt::LogLevel::Warning, "skip special file " + shown);
			return true;
		}
		return tarWriteFileAt(tar_, entry.folderFd, entry.name, prefix_ + entry.path, shown);
	}

	bool cannotEnter(const TreeEntry& entry, const std::string& reason) override
	{
		return tar_.fail("cannot read directory " + top_ + entry.path + ": " + reason);
	}

private:
	Tar& tar_;
	const std::string& top_;     // ends with '/'
	const std::string& prefix_;  // ends with '/'
};

}  // namespace

bool tarWriteFile(Tar& tar, const std::string& prefix, const std::string& path)
{
	return tarWriteFileAt(tar, AT_FDCWD, path, path.substr(prefix.size()), path);
}

bool tarWriteDir(Tar& tar, const std::string& prefix, const std::string& path)
{
	struct stat st {};
	bool exists = ::lstat(path.c_str(), &st) == 0;
	if (exists && S_ISLNK(st.st_mode)) {
		tar.log(zt::LogLevel::Debug, "skip symlink " + path);
		return true;
	}
	if (!exists || S_ISREG(st.st_mode))
		return tarWriteFile(tar, prefix, path);
	if (!S_ISDIR(st.st_mode)) {
		tar.log(zt::LogLevel::Warning, "skip special file " + path);
		return true;
	}
	std::string dirName = path.back() == '/' ? path : path + "/";
	std::string archived = dirName.substr(prefix.size());
	if (!tarWriteHeader(tar, archived, kTarDirectory, 0))
		return tar.fail("write dir header failed " + path);
	int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return tar.fail("cannot read directory " + path + ": " + zt::sysctlErrorStr("opendir", errno));
	TreeArchiver archiver(tar, dirName, archived);
	std::string reason;
	bool ok = walkTree(fd, archiver, &reason);
	::close(fd);
	if (!ok && !reason.empty())
		return tar.fail("cannot read directory " + path + ": " + reason);
	return ok;
}

bool tarDirectory(Tar& tar, const std::vector<std::string>& paths)
{
	uint64_t total = 0;
	for (const std::string& path : paths)
		total += archivedSize(path);
	tar.setTotal(total);
	for (const std::string& path : paths) {
		tar.log(zt::LogLevel::Debug, "tar from " + path);
		if (!tarWriteDir(tar, parentPrefix(path), path))
			return false;
	}
	if (!writeZeros(tar, kEndBlocks * kTarBlockSize))
		return tar.fail("put final padding failed");
	return true;
}
