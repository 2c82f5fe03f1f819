// Chunked uploads to a router's file store, and the upgrade job.
#include "server/link/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "server/link/path_list.h"

TalFileTrans::TalFileTrans(ref<RequestChannel> channel, std::vector<uint32_t> remotePath, std::string localPath,
	std::string remoteName, Progress progress)
	: channel_(std::move(channel)),
	  remotePath_(std::move(remotePath)),
	  localPath_(std::move(localPath)),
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
	return "TalMsng: " + connection + "TalFileTrans(" + pathList(remotePath_) + " write " + localPath_ + " " +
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
	fd_ = ::open(localPath_.c_str(), O_RDONLY | O_CLOEXEC);
	struct stat st {};
	if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
		fail("could not open for reading", "could not open file for reading");
		return;
	}
	total_ = uint64_t(st.st_size);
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
	std::string bytes(kFileChunkBytes, '\0');
	ssize_t n;
	do
		n = ::read(fd_, bytes.data(), bytes.size());
	while (n < 0 && errno == EINTR);
	if (n < 0) {
		close();
		fail("read failed", "read local file failed");
		return;
	}
	bytes.resize(size_t(n));
	zt::message chunk;
	chunk.insert_vector(zt::SYS_TO, remotePath_);
	chunk.insert(zt::OBJ_ID, remoteId_);
	chunk.insert(kFileBytes, zt::Raw{bytes});
	chunk.insert(zt::SYS_COMMAND, kFileWrite);
	// A short read is the end: a file of whole chunks ends with an empty one.
	if (size_t(n) < kFileChunkBytes) {
		chunk.insert(kFileLast, true);
		closeFile();
	}
	pending_ = channel_->sendRequest(
		std::move(chunk), [this](const zt::message& reply) { onChunk(reply); }, 0);
	sent_ += uint64_t(n);
	uint32_t percent = total_ == 0 ? 100 : uint32_t(sent_ * 100 / total_);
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

UpgradeJob::UpgradeJob(ref<RequestChannel> channel, std::vector<std::string> packagePaths, bool restart,
	Progress progress)
	: channel_(std::move(channel)), progress_(std::move(progress)), restart_(restart), paths_(std::move(packagePaths))
{
}

UpgradeJob::~UpgradeJob() { current_ = nullptr; }

void UpgradeJob::next()
{
	ref<UpgradeJob> keep(this);
	if (paths_.empty()) {
		zt::message restart;
		restart.insert(zt::SYS_COMMAND, restart_ ? kRouterRestart : kRouterRestartAfterDowngrade);
		restart.insert_vector(zt::SYS_TO, std::vector<uint32_t>{24});
		ref<PendingRequest> none = channel_->sendRequest(std::move(restart), {}, 0);
		if (Progress progress = progress_)
			progress("done", true);
		return;
	}
	std::string path = paths_.front();
	paths_.erase(paths_.begin());
	std::string name = path.substr(path.rfind('/') + 1);
	current_ = new TalFileTrans(channel_, {72, 1}, path, name, [this, name](const std::string& text, int code) {
		if (code == kTransferDone) {
			next();
			return;
		}
		if (Progress progress = progress_)
			progress("uploading " + name + ": " + text, code == kTransferFailed);
	});
}
