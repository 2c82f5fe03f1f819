/*
 * Collects each upload in a hidden partial file and renames it to its plain name only after the
 * last chunk is synced, so a listing shows no half-written file. Open hands out an id, under which
 * open_ keeps the name, descriptor and byte count that the following writes use. Every upload
 * leaves open_ through discard, whether it was stored, failed, was closed early or was still open
 * when the handler is destroyed. An id is therefore unknown after any failed write, and the client
 * has to open again.
 */
#include "platform/talmord/file_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/courier/lstream.h"
#include "platform/courier/paging.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/files.h"
#include "platform/kitbag/plain_file.h"

namespace talmord {

namespace {

// Refusing a leading dot also keeps the partial files out of listings: "a.bin" is collected as
// ".a.bin.part", which does not pass here. Refusing '/' keeps each path directly inside the
// folder.
bool isPlainName(const std::string& name)
{
	return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name[0] != '.' &&
		name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

FileStoreHandler::FileStoreHandler(std::string folder) : folder_(std::move(folder))
{
	// A failure is not reported here; it shows when an open cannot create its partial file.
	std::error_code ignored;
	std::filesystem::create_directories(folder_, ignored);
}

FileStoreHandler::~FileStoreHandler()
{
	while (!open_.empty())
		discard(open_.begin()->first);
}

zt::message FileStoreHandler::handleCmd(const zt::message& request)
{
	switch (request.get<uint32_t>(zt::SYS_COMMAND)) {
	case kFileCmdOpen:
		return open(request);
	case kFileCmdWrite:
		return write(request);
	case kFileCmdClose:
		return close(request);
	default:
		return Handler::handleCmd(request);
	}
}

zt::message FileStoreHandler::open(const zt::message& request)
{
	std::string name = request.get<std::string>(kFileName);
	if (!isPlainName(name))
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "bad file name");
	if (open_.size() >= kMaxOpenFiles)
		return zt::failedMsg("too many open files");
	// Anyone who may write to the folder may have put something at the
	// partial file's name: a FIFO there would hold this service for ever.
	std::string why;
	int fd = zt::createPlainFile(partPath(name), &why);
	if (fd < 0)
		return zt::failedMsg("open " + name + ": " + why);
	// Ids count up from 1 and are not handed out again after a close, so a late write does not
	// land in a newer upload.
	uint32_t id = ++lastId_;
	open_[id] = OpenFile{name, fd, 0};
	zt::message reply;
	reply.insert(zt::OBJ_ID, id);
	return reply;
}

zt::message FileStoreHandler::write(const zt::message& request)
{
	uint32_t id = request.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	auto it = open_.find(id);
	if (it == open_.end())
		return zt::errorMsg(zt::ERR_NOT_FOUND, "no open file " + std::to_string(id));
	OpenFile& file = it->second;
	std::string bytes = request.get<zt::Raw>(kFileBytes).bytes;
	// Checked before writing, so the file on disk does not grow past the limit; a total of exactly
	// kMaxFileBytes still fits.
	if (file.written + bytes.size() > kMaxFileBytes) {
		discard(id);
		return zt::failedMsg("file too large");
	}
	if (!zt::writeAll(file.fd, bytes.data(), bytes.size())) {
		// The text is built before discard, which erases the entry file refers to and makes system
		// calls that may change errno.
		std::string why = zt::sysctlErrorStr("write " + file.name, errno);
		discard(id);
		return zt::failedMsg(why);
	}
	file.written += bytes.size();
	if (!request.get<bool>(kFileLast))
		return {};
	// Copied because discard below ends the life of file, while the name and size are still needed
	// for the rename's clean-up and the log.
	std::string name = file.name;
	uint64_t written = file.written;
	// Sync comes before rename, so the final name never stands for data that has not been written
	// out. The rename replaces an older file of that name in one step.
	bool synced = zt::syncFile(file.fd);
	::close(file.fd);
	// Tells discard that the descriptor is closed already: it then only erases the entry and
	// leaves the partial file to the code here.
	file.fd = -1;
	bool renamed = synced && ::rename(partPath(name).c_str(), (folder_ + "/" + name).c_str()) == 0;
	int error = errno;
	discard(id);
	if (!renamed) {
		::unlink(partPath(name).c_str());
		return zt::failedMsg(zt::sysctlErrorStr("store " + name, error));
	}
	zt::logInfo({}, "stored file " + name + " (" + std::to_string(written) + " bytes)");
	return {};
}

zt::message FileStoreHandler::close(const zt::message& request)
{
	uint32_t id = request.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	if (!open_.count(id))
		return zt::errorMsg(zt::ERR_NOT_FOUND, "no open file " + std::to_string(id));
	discard(id);
	return {};
}

void FileStoreHandler::discard(uint32_t id)
{
	auto it = open_.find(id);
	if (it == open_.end())
		return;
	if (it->second.fd >= 0) {
		::close(it->second.fd);
		::unlink(partPath(it->second.name).c_str());
	}
	open_.erase(it);
}

zt::message FileStoreHandler::cmdGetAll(const zt::message&, uint32_t start, uint32_t count)
{
	// The map sorts by name, which gives pages a steady order. The ids below are just positions in
	// this listing, unrelated to upload ids, and shift when files come or go.
	std::map<std::string, uint64_t> sizes;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
		if (entry.is_regular_file(error) && isPlainName(entry.path().filename().string()))
			sizes[entry.path().filename().string()] = entry.file_size(error);
	std::map<uint32_t, zt::message> files;
	uint32_t id = 0;
	for (const auto& [name, size] : sizes) {
		zt::message item;
		item.insert(zt::OBJ_ID, ++id);
		item.insert(kFileName, name);
		item.insert(kFileSize, uint64_t(size));
		files[id] = item;
	}
	return zt::getAllPage(files, start, count);
}

}  // namespace talmord
