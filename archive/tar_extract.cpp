// Opening backup archives and extracting them into a directory.
#include "archive/tar_extract.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "archive/backup.h"
#include "archive/tar_reader.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/files.h"

namespace {

constexpr size_t kGzipHeaderSize = 10;                   // bytes before any optional field
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b, 8};  // magic and method deflate

// How much may be written between two looks at the free disk space.
constexpr uint64_t kDiskCheckStep = 1 << 20;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

enum class NodeKind { missing, directory, symlink, other };

NodeKind nodeKindAt(int dirFd, const std::string& name)
{
	struct stat st {};
	if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return NodeKind::missing;
	return S_ISDIR(st.st_mode) ? NodeKind::directory : S_ISLNK(st.st_mode) ? NodeKind::symlink : NodeKind::other;
}

// Bytes free for us on the file system that holds the open folder; max when unknown.
uint64_t freeBytes(int dirFd)
{
	struct statvfs fs {};
	if (::fstatvfs(dirFd, &fs) != 0)
		return UINT64_MAX;
	return uint64_t(fs.f_bavail) * fs.f_frsize;
}

class Extractor {
public:
	Extractor(Untar& untar, std::string destination, const ExtractLimits& limits)
		: untar_(untar),
		  destination_(std::move(destination)),
		  limits_(limits),
		  reader_([this](char* bytes, size_t count) { return untar_.read(bytes, count); })
	{
	}

	~Extractor()
	{
		closeFolder();
		if (destinationFd_ >= 0)
			::close(destinationFd_);
	}

	bool run()
	{
		destinationFd_ = ::open(destination_.c_str(), kFolderFlags);
		if (destinationFd_ < 0)
			return untar_.fail("cannot open " + destination_ + ": " + zt::sysctlErrorStr("open", errno));
		bool ok = true;
		TarHeader entry;
		while (ok && reader_.next(entry)) {
			ok = withinSizeLimit(entry) && withinEntryLimit(entry);
			// Links, devices, fifos: passed over, their data skipped.
			if (ok && (entry.isFile() || entry.isDirectory()))
				ok = extract(entry);
		}
		if (ok && !reader_.error().empty())
			ok = untar_.fail(reader_.error());
		// The tar end blocks are not the end: the compressed data must end
		// too, with its trailer checked, or the archive is cut or damaged.
		std::string streamError = untar_.streamError();
		if (!untar_.streamEnded() && (ok || !streamError.empty()))
			ok = untar_.fail("damaged gzip data: " + (streamError.empty() ? "no data" : streamError));
		return ok;
	}

private:
	bool extract(const TarHeader& entry)
	{
		std::vector<std::string> parts;
		std::string refusal = splitTarEntryName(entry.name, parts);
		if (refusal.empty() && parts.empty() && entry.isFile())
			refusal = "empty name";
		if (refusal.empty())
			refusal = pathLengthRefusal(parts);
		if (!refusal.empty())
			return untar_.fail("refused entry " + entry.name + ": " + refusal);
		if (parts.empty() || !isStoreEntry(parts))
			return true;  // "./" (the destination itself), or not the store's
		int fd = enterFolders(parts, entry.name);
		if (fd < 0)
			return false;
		std::string path = destination_ + "/" + entry.name;
		const std::string& last = parts.back();
		if (nodeKindAt(fd, last) == NodeKind::symlink)
			return untar_.fail("refused entry " + entry.name + ": path through symlink");
		return entry.isFile() ? writeFile(fd, last, path) : makeDirectory(fd, last, path);
	}

	// The store's path of an entry is its data directory's and the name:
	// the files area is mirrored by path, so an entry whose path would be
	// longer than a path may be is refused here rather than lost there.
	std::string pathLengthRefusal(const std::vector<std::string>& parts) const
	{
		size_t length = limits_.placeBytes ? limits_.placeBytes : destination_.size();
		for (const std::string& part : parts)
			length += 1 + part.size();
		if (length < PATH_MAX)
			return {};
		return "its path in the data directory would be " + std::to_string(length) + " bytes, longer than the " +
			std::to_string(PATH_MAX - 1) + " a path may have";
	}

	// The open folder that holds the entry's last part, every folder on the
	// way entered relative to the one above it (made when missing, never
	// through a link); -1 after a failure. The folder of the last entry is
	// kept open: an archive lists a folder's entries one after another.
	int enterFolders(const std::vector<std::string>& parts, const std::string& name)
	{
		size_t depth = parts.size() - 1;
		bool below = folderParts_.size() <= depth &&
			std::equal(folderParts_.begin(), folderParts_.end(), parts.begin());
		size_t at = below ? folderParts_.size() : 0;
		int fd = below && folderFd_ >= 0 ? folderFd_ : destinationFd_;
		if (!below)
			closeFolder();
		for (; at < depth; ++at) {
			int next = enterFolder(fd, parts[at], name);
			if (fd != destinationFd_)
				::close(fd);
			folderFd_ = -1;
			folderParts_.clear();
			if (next < 0)
				return -1;
			fd = next;
		}
		if (fd != destinationFd_) {
			folderFd_ = fd;
			folderParts_.assign(parts.begin(), parts.begin() + long(depth));
		}
		return fd;
	}

	void closeFolder()
	{
		if (folderFd_ >= 0)
			::close(folderFd_);
		folderFd_ = -1;
		folderParts_.clear();
	}

	// A directory on the way to an entry: made when missing, never a link.
	int enterFolder(int dirFd, const std::string& part, const std::string& name)
	{
		NodeKind kind = nodeKindAt(dirFd, part);
		if (kind == NodeKind::symlink) {
			untar_.fail("refused entry " + name + ": path through symlink");
			return -1;
		}
		if (kind == NodeKind::missing && ::mkdirat(dirFd, part.c_str(), 0777) != 0) {
			untar_.fail("create dir failed " + destination_ + "/" + name + ": " + zt::sysctlErrorStr("mkdir", errno));
			return -1;
		}
		int fd = ::openat(dirFd, part.c_str(), kFolderFlags);
		if (fd < 0)
			untar_.fail("create dir failed " + destination_ + "/" + name + ": " + zt::sysctlErrorStr("open", errno));
		return fd;
	}

	bool makeDirectory(int dirFd, const std::string& last, const std::string& path)
	{
		NodeKind kind = nodeKindAt(dirFd, last);
		if (kind == NodeKind::directory)
			return true;
		if (kind == NodeKind::other && ::unlinkat(dirFd, last.c_str(), 0) != 0)
			return untar_.fail("delete old node failed " + path);
		if (::mkdirat(dirFd, last.c_str(), 0777) != 0 && nodeKindAt(dirFd, last) != NodeKind::directory)
			return untar_.fail("create dir failed " + path);
		return true;
	}

	// Every entry counts with its header and whole data blocks, whether it is
	// extracted or skipped, and so do the long names and pax headers before
	// it: skipping costs decompressing too.
	bool withinSizeLimit(const TarHeader& entry)
	{
		uint64_t total = reader_.consumed() + tarBlocks(entry.size) * kTarBlockSize;
		if (total <= limits_.maxBytes)
			return true;
		return untar_.fail("refused entry " + entry.name + ": the archive expands past " +
			std::to_string(limits_.maxBytes) + " bytes");
	}

	bool withinEntryLimit(const TarHeader& entry)
	{
		if (++entries_ <= limits_.maxEntries)
			return true;
		return untar_.fail("refused entry " + entry.name + ": the archive holds more than " +
			std::to_string(limits_.maxEntries) + " entries");
	}

	// Looked at before each step of writing, so that a step never takes the
	// disk below the reserve.
	bool leavesDiskReserve(const std::string& path)
	{
		if (written_ < nextDiskCheck_)
			return true;
		nextDiskCheck_ = written_ + kDiskCheckStep;
		if (freeBytes(destinationFd_) >= limits_.diskReserve + kDiskCheckStep)
			return true;
		return untar_.fail("stopped at " + path + ": extracting more would leave less than " +
			std::to_string(limits_.diskReserve) + " bytes free on the disk");
	}

	bool writeFile(int dirFd, const std::string& last, const std::string& path)
	{
		if (!leavesDiskReserve(path))
			return false;
		// O_NOFOLLOW: a link put in place since the check is not written through.
		int fd = ::openat(dirFd, last.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd < 0)
			return untar_.fail("ostream failed: " + path + ": " + zt::sysctlErrorStr("open", errno));
		bool ok = true;
		TarBlock block;
		for (long length; ok && (length = reader_.readData(block)) != 0;) {
			if (length < 0) {
				ok = untar_.fail("read failed");
				break;
			}
			written_ += uint64_t(length);
			if (!leavesDiskReserve(path))
				ok = false;
			else if (!zt::writeAll(fd, block.data(), size_t(length)))
				ok = untar_.fail("ostream data failed " + path + ": " + zt::sysctlErrorStr("write", errno));
		}
		if (::close(fd) != 0 && ok)
			ok = untar_.fail("ostream data failed " + path + ": " + zt::sysctlErrorStr("close", errno));
		return ok;
	}

	Untar& untar_;
	std::string destination_;
	ExtractLimits limits_;
	TarReader reader_;
	uint64_t entries_ = 0;        // entries read so far
	uint64_t written_ = 0;        // bytes of file data written
	uint64_t nextDiskCheck_ = 0;  // written_ at which free space is looked at again
	int destinationFd_ = -1;
	int folderFd_ = -1;                     // the folder of the last entry, when below the destination
	std::vector<std::string> folderParts_;  // its path below the destination
};

}  // namespace

Untar::Untar(std::string name, TarProgress progress) : name_(std::move(name)), progress_(std::move(progress)) {}

Untar::~Untar()
{
	// The decompressing stream reads from the file stream: it goes first.
	stream_.reset();
	file_.reset();
}

void Untar::log(zt::LogLevel level, const std::string& text) const
{
	zt::logLine(level, {}, "Untar " + name_ + ": " + text);
}

bool Untar::fail(const std::string& text)
{
	log(zt::LogLevel::Warning, text);
	error_ += (error_.empty() ? "" : "; ") + text;
	return false;
}

bool Untar::open()
{
	stream_.reset();
	file_ = std::make_unique<std::ifstream>(name_, std::ios::binary);
	if (!file_->is_open())
		return fail("ifstream failed: " + name_);
	std::error_code ec;
	total_ = std::filesystem::file_size(name_, ec);
	if (ec)
		total_ = 0;
	char header[kGzipHeaderSize];
	if (file_->rdbuf()->sgetn(header, sizeof header) != std::streamsize(sizeof header))
		return fail("cannot read gzip header");
	for (size_t i = 0; i < sizeof kGzipMagic; ++i)
		if (static_cast<unsigned char>(header[i]) != kGzipMagic[i])
			return fail("not a gzip file");
	// zlib reads the header again, with its optional fields, and checks the
	// trailer at the end.
	if (file_->rdbuf()->pubseekpos(0, std::ios::in) != std::streampos(0))
		return fail("cannot read gzip header");
	stream_ = std::make_unique<izstream>(*file_, ZFraming::gzip);
	return true;
}

long Untar::read(char* bytes, size_t count)
{
	if (!stream_)
		return -1;
	long n = long(stream_->rdbuf()->sgetn(bytes, std::streamsize(count)));
	done_ = stream_->sourceBytes();
	if (progress_)
		progress_(tarProgressText(done_, total_));
	return n;
}

const uint64_t ExtractLimits::kBackupMaxBytes = WARDEX_BACKUP_MAX_BYTES;
const uint64_t ExtractLimits::kBackupDiskReserve = WARDEX_BACKUP_DISK_RESERVE;

namespace {

// A word, not 64 bits: the device's 32-bit MIPS has no lock-free 64-bit
// atomic, and a bound beyond the word is no bound anyway.
std::atomic<size_t> processMaxEntries{ExtractLimits::kDefaultMaxEntries};

}  // namespace

uint64_t ExtractLimits::backupMaxEntries() { return processMaxEntries; }

void ExtractLimits::setBackupMaxEntries(uint64_t entries)
{
	processMaxEntries = size_t(std::min<uint64_t>(entries, std::numeric_limits<size_t>::max()));
}

bool importBackup(Untar& untar, const std::string& destination, const ExtractLimits& limits)
{
	untar.log(zt::LogLevel::Debug, "untar into " + destination);
	std::string root = destination;
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	return Extractor(untar, root, limits).run();
}
