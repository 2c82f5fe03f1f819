// File transfer to a managed router and the package upgrade built on it.
// TalFileTrans uploads one package file, the very file the store read, to the
// router's file store [72, 1] in chunks of 4096 bytes and reports its
// progress; UpgradeJob uploads a list of package files one after the other
// and then tells the router's system service to restart (command 5, or 9
// after a downgrade).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "platform/kitbag/file_identity.h"
#include "server/link/request_channel.h"

constexpr uint32_t kFileChunkBytes = 4096;
constexpr uint32_t kFileOpen = 1;
constexpr uint32_t kFileWrite = 2;
constexpr uint32_t kFileClose = 5;
constexpr uint32_t kFileName = 1;   // string
constexpr uint32_t kFileBytes = 5;  // raw
constexpr uint32_t kFileLast = 6;   // bool
constexpr uint32_t kRouterRestart = 5;
constexpr uint32_t kRouterRestartAfterDowngrade = 9;
// Progress codes besides 0..100 (percent done).
constexpr int kTransferFailed = -1;
constexpr int kTransferDone = -2;
// What an upload says when the file at the path is not the one that was read.
constexpr const char* kPackageChanged = "the package changed; read again";

// A package file to upload: where it is and which file was read there.
struct PackageUpload {
	std::string path;
	zt::FileIdentity read;
};

class TalFileTrans : public RefObject {
public:
	using Progress = std::function<void(const std::string& text, int code)>;

	// Uploads the file at local.path as remoteName to remotePath over
	// channel, starting at the loop's next turn. The file is opened as the
	// files store opens what others may place (no link at the last part
	// followed, no wait on a FIFO, a plain file) and only the file that was
	// read goes: another file there, or one of another size, fails with
	// kPackageChanged, and no byte past the size read is sent. Only read.
	TalFileTrans(ref<RequestChannel> channel, std::vector<uint32_t> remotePath, PackageUpload local,
		std::string remoteName, Progress progress);
	// Closes the local file, and the remote one when it is still open.
	~TalFileTrans() override;
	TalFileTrans(const TalFileTrans&) = delete;
	TalFileTrans& operator=(const TalFileTrans&) = delete;

private:
	void start();
	void onOpen(const zt::message& reply);
	void sendChunk();
	void onChunk(const zt::message& reply);
	void closeFile();
	// Closes the remote file when one is open (no answer awaited). The local
	// file of an upload is the caller's and stays.
	void close();
	void report(const std::string& text, int code);
	// Ends the upload: the local file closes, logged goes to the log and
	// reported to the progress callback as a failure.
	void fail(const std::string& logged, const std::string& reported);
	std::string logPrefix() const;

	ref<RequestChannel> channel_;
	std::vector<uint32_t> remotePath_;
	PackageUpload local_;
	std::string remoteName_;
	Progress progress_;
	zt::Timer startTimer_;
	ref<PendingRequest> pending_;
	uint32_t remoteId_ = 0xffffffff;
	uint64_t sent_ = 0;  // bytes
	uint32_t lastPercent_ = 0;
	int fd_ = -1;
};

class UpgradeJob : public RefObject {
public:
	// finished: the job ended (done, or failed); the holder lets it go then.
	using Progress = std::function<void(const std::string& text, bool finished)>;

	// restart: command 5 at the end (an upgrade or a reinstall), else 9 (a downgrade).
	UpgradeJob(ref<RequestChannel> channel, std::vector<PackageUpload> packages, bool restart, Progress progress);
	~UpgradeJob() override;

	// The next file, or the final command when none is left.
	void next();

private:
	ref<RequestChannel> channel_;
	Progress progress_;
	bool restart_;
	std::vector<PackageUpload> packages_;
	ref<TalFileTrans> current_;
};
