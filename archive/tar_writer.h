// Writes backup archives: paths packed as a tar and compressed as one gzip
// member, into a temporary file (mode 0600) beside the archive's name that
// takes that name only once it is complete. A failed or abandoned archive
// leaves no file behind and an older one under the name untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/gzip_stream.h"
#include "platform/courier/lstream.h"

// Receives progress texts such as "42% complete".
using TarProgress = std::function<void(const std::string& text)>;

class Tar {
public:
	explicit Tar(std::string name, TarProgress progress = {});
	~Tar();  // removes the temporary file unless finish() succeeded
	Tar(const Tar&) = delete;
	Tar& operator=(const Tar&) = delete;

	// Creates the temporary file and the compressing stream over it.
	bool open();
	// Hands bytes to the compressing stream; on a short write the archive
	// is dropped (and every later write fails).
	bool write(const void* bytes, size_t count);
	// Ends the gzip member, syncs the file and renames it to the name.
	bool finish();

	const std::string& name() const { return name_; }
	// The text of the failure that ended the archive ("" while none did).
	const std::string& error() const { return error_; }
	// Logs a line with the archive's prefix ("Tar <name>: ").
	void log(zt::LogLevel level, const std::string& text) const;
	// Logs a failure, keeps its text for error(), and returns false.
	bool fail(const std::string& text);

	// Progress: total is the amount of file data that makes 100 %.
	void setTotal(uint64_t bytes) { total_ = bytes; }
	void addDone(uint64_t bytes);

private:
	void drop();

	std::string name_;
	TarProgress progress_;
	uint64_t total_ = 0;  // bytes
	uint64_t done_ = 0;   // bytes
	std::string tempPath_;
	int fd_ = -1;
	int writeErrno_ = 0;  // errno of the file write that failed, 0 while none did
	std::unique_ptr<std::streambuf> fileBuffer_;
	std::unique_ptr<std::ostream> fileStream_;
	std::unique_ptr<ozstream> stream_;
	std::string error_;
};

// One header block (GNU long-name entry first for names of 100 bytes or
// more); type is a tar type flag (kTarFile, kTarDirectory, ...).
bool tarWriteHeader(Tar& tar, const std::string& name, char type, uint64_t size);
// Archives one regular file under its path minus prefix's length. A file
// that changes size meanwhile is archived with the size it had when opened:
// cut off, or padded with zero bytes.
bool tarWriteFile(Tar& tar, const std::string& prefix, const std::string& path);
// Archives one path: a regular file, or a directory and all below it.
// Symbolic links and special files are passed over (and not followed).
bool tarWriteDir(Tar& tar, const std::string& prefix, const std::string& path);
// Archives paths in order, each named relative to its parent directory,
// and ends the archive with two zero blocks.
bool tarDirectory(Tar& tar, const std::vector<std::string>& paths);
