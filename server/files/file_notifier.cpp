// FileNotifier: one inotify descriptor per watched tree, served by the runner;
// kernel events are cut from a byte buffer (an event may span two reads) and
// turned into the four event kinds.
#include "server/files/file_notifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/files/dir_reader.h"
#include "server/files/filetool.h"

namespace {

// IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
constexpr uint32_t kWatchMask = 0x3C2;
// IN_IGNORED | IN_UNMOUNT | IN_MOVE_SELF: the folder's watch has ended.
constexpr uint32_t kWatchEnded = 0xA800;
constexpr size_t kEventHeader = sizeof(inotify_event);
// The kernel's event header (watch, mask, cookie, name length) is the same
// on every architecture; the name follows it unpadded.
static_assert(kEventHeader == 16 && offsetof(inotify_event, len) == 12, "inotify's event header is 16 bytes");
constexpr size_t kReadBytes = 1024;

}  // namespace

FileNotifier::FileNotifier(const std::string& path, Callback callback, bool recursive, zt::ThinRunner* runner)
	: path_(withTrailingSlash(path)),
	  callback_(std::move(callback)),
	  recursive_(recursive),
	  runner_(runner ? runner : zt::getRunner())
{
	std::string prefix = "FileNotifier(" + path_ + "): ";
	if (!runner_) {
		zt::logWarning({}, prefix + "no event runner");
		return;
	}
	fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd_ < 0) {
		zt::logWarning({}, prefix + "inotify_init " + errnoText());
		return;
	}
	root_ = watchFolder(path_);
	if (!root_ || root_->watch < 0) {
		zt::logWarning({}, prefix + "inotify_add_watch " + errnoText());
		root_.reset();
		::close(fd_);
		fd_ = -1;
		return;
	}
	runner_->addSocket(fd_, zt::ThinRunner::Read, [this](int, uint32_t) { onReadable(); });
}

FileNotifier::~FileNotifier() { stop(); }

std::unique_ptr<FileNotifier> FileNotifier::start(const std::string& path, Callback callback)
{
	return std::make_unique<FileNotifier>(path, std::move(callback), true);
}

std::unique_ptr<FileNotifier::Folder> FileNotifier::watchFolder(const std::string& path)
{
	int watch = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
	// The same folder reached twice (a bind mount) shares its watch: watching
	// it again would only repeat its events, or loop.
	if (watch < 0 || byWatch_.count(watch))
		return nullptr;
	auto folder = std::make_unique<Folder>();
	folder->path = path;
	folder->watch = watch;
	byWatch_[watch] = folder.get();
	if (!recursive_)
		return folder;
	DirReader reader(path, false);
	bool isFolder = false;
	for (std::string name = reader.next(&isFolder); !name.empty(); name = reader.next(&isFolder)) {
		if (!isFolder)
			continue;
		if (auto child = watchFolder(path + name + "/"))
			folder->children[name] = std::move(child);
	}
	return folder;
}

bool FileNotifier::watchAgain()
{
	uint32_t tag = root_ ? root_->tag : kUntagged;
	if (root_)
		dropFolder(*root_);
	root_ = watchFolder(path_);
	if (!root_) {
		zt::logWarning({}, "FileNotifier(" + path_ + "): inotify_add_watch " + errnoText());
		stop();
		return false;
	}
	root_->tag = tag;
	return true;
}

void FileNotifier::dropFolder(Folder& folder)
{
	for (auto& [name, child] : folder.children)
		dropFolder(*child);
	folder.children.clear();
	if (folder.watch >= 0) {
		if (fd_ >= 0)
			::inotify_rm_watch(fd_, folder.watch);
		byWatch_.erase(folder.watch);
		folder.watch = -1;
	}
}

void FileNotifier::stop()
{
	if (root_)
		dropFolder(*root_);
	root_.reset();
	byWatch_.clear();
	if (fd_ >= 0) {
		runner_->removeSocket(fd_);
		::close(fd_);
		fd_ = -1;
	}
	pending_.clear();
}

void FileNotifier::tagFolder(const std::string& path, uint32_t tag)
{
	std::string wanted = withTrailingSlash(path);
	if (!root_ || wanted.compare(0, path_.size(), path_) != 0)
		return;
	Folder* folder = root_.get();
	size_t start = path_.size();
	while (folder && start < wanted.size()) {
		size_t slash = wanted.find('/', start);
		auto child = folder->children.find(wanted.substr(start, slash - start));
		folder = child == folder->children.end() ? nullptr : child->second.get();
		start = slash + 1;
	}
	if (folder)
		folder->tag = tag;
}

void FileNotifier::reportFolder(const Folder& folder)
{
	DirReader reader(folder.path, false);
	for (std::string name = reader.next(); !name.empty(); name = reader.next())
		callback_(kCreated, folder.path + name, folder.tag);
	for (const auto& [name, child] : folder.children)
		reportFolder(*child);
}

void FileNotifier::reportExisting()
{
	if (root_)
		reportFolder(*root_);
}

void FileNotifier::onReadable()
{
	char bytes[kReadBytes];
	ssize_t n = ::read(fd_, bytes, sizeof bytes);
	if (n < 0 && (errno == EAGAIN || errno == EINTR))
		return;
	if (n <= 0) {
		stop();
		return;
	}
	pending_.append(bytes, size_t(n));
	size_t used = 0;
	while (pending_.size() - used >= kEventHeader) {
		inotify_event header;
		std::memcpy(&header, pending_.data() + used, kEventHeader);
		size_t size = kEventHeader + header.len;
		if (pending_.size() - used < size)
			break;
		// The name is padded with NUL bytes to its length.
		std::string name(pending_.data() + used + kEventHeader, header.len);
		name.resize(std::strlen(name.c_str()));
		used += size;
		if (!handleEvent(uint32_t(header.wd), header.mask, name))
			return;  // stopped: the buffer is gone
	}
	pending_.erase(0, used);
}

bool FileNotifier::handleEvent(uint32_t watch, uint32_t mask, const std::string& name)
{
	auto found = byWatch_.find(int(watch));
	if (mask & IN_Q_OVERFLOW) {
		// Lost events may have made, removed or replaced folders: the
		// watches are set up again from what is there now, and the owner
		// reads the tree again, tagging each folder as it comes to it.
		if (!watchAgain())
			return false;
		callback_(kOther, path_, root_->tag);
		return true;
	}
	if (found == byWatch_.end())
		return true;  // a folder already dropped
	Folder& folder = *found->second;
	if (mask & kWatchEnded) {
		if (&folder == root_.get()) {
			stop();
			return false;
		}
		// The folder is gone; its parent's delete event drops it.
		byWatch_.erase(found);
		folder.watch = -1;
		return true;
	}
	uint8_t kind = kOther;
	bool isFolder = mask & IN_ISDIR;
	if (mask & (IN_CREATE | IN_MOVED_TO)) {
		kind = kCreated;
		// What landed in the new folder before its watch existed is not
		// reported: the folder is untagged until its owner has an object
		// for it, and the owner reads the folder once it tags it.
		if (isFolder && recursive_ && !folder.children.count(name)) {
			if (auto child = watchFolder(folder.path + name + "/"))
				folder.children[name] = std::move(child);
		}
	} else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
		kind = kDeleted;
		auto child = folder.children.find(name);
		if (isFolder && child != folder.children.end()) {
			dropFolder(*child->second);
			folder.children.erase(child);
		}
	} else if (mask & IN_MODIFY) {
		kind = kModified;
	}
	callback_(kind, folder.path + name, folder.tag);
	return true;
}
