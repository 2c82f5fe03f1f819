// Chunked uploads to a router's file store, and the upgrade job.
#include "server/link/file_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/plain_file.h"
#include "server/link/path_list.h"

TalFileTrans::TalFileTrans(ref<RequestChannel> channel, std::vector<uint32_t> remotePath, PackageUpload local,
	std::string remoteName, Progress progress)
	: channel_(std::move(channel)),
	  remotePath_(std::move(remotePath)),
	  local_(std::move(local)),
	  remoteName_(std::move(remoteName)),
	  progress_(std::move(progress))
{
	startTimer_.setCallback([this] { start(); });
	startTimer_.start(std::chrono::milliseconds(0));
}

TalFileTrans::~TalFileTrans()
{
	startTimer_.stop();
	pending_ = nullptr;
	closeFile();
	close();
}

std::string TalFileTrans::logPrefix() const
{
	std::string connection = channel_ && channel_->connection() ? channel_->connection()->logPrefix() : "";
	return "TalMsng: " + connection + "TalFileTrans(" + pathList(remotePath_) + " write " + local_.path + " " +
		remoteName_ + "): ";
}

void TalFileTrans::report(const std::string& text, int code)
{
	ref<TalFileTrans> keep(this);
	if (progress_)
		progress_(text, code);
}

void TalFileTrans::fail(const std::string& logged, const std::string& reported)
{
	closeFile();
	zt::logWarning({}, logPrefix() + logged);
	report(reported, kTransferFailed);
}

void TalFileTrans::closeFile()
{
	if (fd_ >= 0) {
		::close(fd_);
		fd_ = -1;
	}
}

void TalFileTrans::close()
{
	if (remoteId_ == 0xffffffff)
		return;
	zt::message close;
	close.insert_vector(zt::SYS_TO, remotePath_);
	close.insert(zt::OBJ_ID, remoteId_);
	close.insert(zt::SYS_COMMAND, kFileClose);
	remoteId_ = 0xffffffff;
	ref<PendingRequest> none = channel_->sendRequest(std::move(close), {}, 0);
}

void TalFileTrans::start()
{
	// Read only: a package file of the store is never written through here.
	// Whoever may write in the package's folder may have put a link, a FIFO
	// or another file where the package was read: the file opened is checked
	// against the one read, and only that goes to the router.
	std::string why;
	struct stat st {};
	fd_ = zt::openPlainFile(local_.path, &why, &st);
	if (fd_ < 0) {
		fail("could not open for reading: " + why, "could not open file for reading: " + why);
		return;
	}
	if (zt::FileIdentity::of(st) != local_.read) {
		fail(std::string("not the file read: ") + kPackageChanged, kPackageChanged);
		return;
	}
	zt::message open;
	open.insert(zt::SYS_COMMAND, kFileOpen);
	open.insert_vector(zt::SYS_TO, remotePath_);
	open.insert(kFileName, remoteName_);
	pending_ = channel_->sendRequest(
		std::move(open), [this](const zt::message& reply) { onOpen(reply); }, 0);
}

void TalFileTrans::onOpen(const zt::message& reply)
{
	if (zt::isError(reply)) {
		fail("onOpen " + zt::getErrorText(reply), zt::getErrorText(reply));
		return;
	}
	remoteId_ = reply.get<uint32_t>(zt::OBJ_ID, 0xffffffff);
	sendChunk();
}

void TalFileTrans::sendChunk()
{
	// Never past the size read: what was added since is no part of the package.
	const uint64_t total = local_.read.size;
	std::string bytes(size_t(std::min<uint64_t>(kFileChunkBytes, total - sent_)), '\0');
	size_t n = 0;
	while (n < bytes.size()) {
		ssize_t got = ::read(fd_, bytes.data() + n, bytes.size() - n);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			close();
			fail("read failed", "read local file failed");
			return;
		}
		if (got == 0) {  // cut short since it was read
			close();
			fail(std::string("ended before the size read: ") + kPackageChanged, kPackageChanged);
			return;
		}
		n += size_t(got);
	}
	zt::message chunk;
	chunk.insert_vector(zt::SYS_TO, remotePath_);
	chunk.insert(zt::OBJ_ID, remoteId_);
	chunk.insert(kFileBytes, zt::Raw{bytes});
	chunk.insert(zt::SYS_COMMAND, kFileWrite);
	// A short chunk is the end: a file of whole chunks ends with an empty one.
	if (n < kFileChunkBytes) {
		chunk.insert(kFileLast, true);
		closeFile();
	}
	pending_ = channel_->sendRequest(
		std::move(chunk), [this](const zt::message& reply) { onChunk(reply); }, 0);
	sent_ += uint64_t(n);
	uint32_t percent = total == 0 ? 100 : uint32_t(sent_ * 100 / total);
	if (percent != lastPercent_) {
		lastPercent_ = percent;
		report(std::to_string(percent) + "%", int(percent));
	}
}

void TalFileTrans::onChunk(const zt::message& reply)
{
	if (zt::isError(reply)) {
		fail("writeChunk: " + zt::getErrorText(reply), zt::getErrorText(reply));
		return;
	}
	if (fd_ >= 0) {
		sendChunk();
		return;
	}
	// The last chunk closed the remote file.
	remoteId_ = 0xffffffff;
	report("done", kTransferDone);
}

UpgradeJob::UpgradeJob(ref<RequestChannel> channel, std::vector<PackageUpload> packages, bool restart,
	Progress progress)
	: channel_(std::move(channel)), progress_(std::move(progress)), restart_(restart), packages_(std::move(packages))
{
}

UpgradeJob::~UpgradeJob() { current_ = nullptr; }

void UpgradeJob::next()
{
	ref<UpgradeJob> keep(this);
	if (packages_.empty()) {
		zt::message restart;
		restart.insert(zt::SYS_COMMAND, restart_ ? kRouterRestart : kRouterRestartAfterDowngrade);
		restart.insert_vector(zt::SYS_TO, std::vector<uint32_t>{24});
		ref<PendingRequest> none = channel_->sendRequest(std::move(restart), {}, 0);
		if (Progress progress = progress_)
			progress("done", true);
		return;
	}
	PackageUpload package = std::move(packages_.front());
	packages_.erase(packages_.begin());
	std::string name = package.path.substr(package.path.rfind('/') + 1);
	current_ = new TalFileTrans(channel_, {72, 1}, std::move(package), name,
		[this, name](const std::string& text, int code) {
			if (code == kTransferDone) {
				next();
				return;
			}
			if (Progress progress = progress_)
				progress("uploading " + name + ": " + text, code == kTransferFailed);
		});
}
