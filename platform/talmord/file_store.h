// The file store [72, 1] of a stand-in router: files uploaded in chunks.
// Open (command 1, key 1 = name) gives a file id; write (command 2, OBJ_ID,
// key 5 = bytes, key 6 = last) appends, and the last chunk makes the file
// whole under its name; close (command 5) before the last chunk throws the
// partial file away. Get-all lists the whole files with their sizes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/courier/handler.h"

namespace talmord {

constexpr uint32_t kFileService = 72;
constexpr uint32_t kFileStore = 1;

constexpr uint32_t kFileCmdOpen = 1;
constexpr uint32_t kFileCmdWrite = 2;
constexpr uint32_t kFileCmdClose = 5;
constexpr uint32_t kFileName = 1;   // string: a plain name, no folders
constexpr uint32_t kFileSize = 2;   // u64 in listings: bytes
constexpr uint32_t kFileBytes = 5;  // raw: one chunk
constexpr uint32_t kFileLast = 6;   // bool: the chunk ends the file
constexpr size_t kMaxOpenFiles = 16;
constexpr uint64_t kMaxFileBytes = 256ull << 20;

// Where the store keeps its files (under the platform root).
constexpr const char* kFileStoreFolder = "/flash/store";

class FileStoreHandler : public zt::Handler {
public:
	// folder: where files go (made when missing).
	explicit FileStoreHandler(std::string folder);
	~FileStoreHandler() override;

	zt::message handleCmd(const zt::message& request) override;
	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;

private:
	struct OpenFile {
		std::string name;
		int fd = -1;
		uint64_t written = 0;
	};
	zt::message open(const zt::message& request);
	zt::message write(const zt::message& request);
	zt::message close(const zt::message& request);
	std::string partPath(const std::string& name) const { return folder_ + "/." + name + ".part"; }
	void discard(uint32_t id);

	std::string folder_;
	std::map<uint32_t, OpenFile> open_;
	uint32_t lastId_ = 0;
};

}  // namespace talmord
