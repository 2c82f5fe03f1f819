// Reads backup archives: `Untar` opens a gzip-compressed tar file and hands
// out its decompressed bytes with progress; `importBackup` extracts regular
// files and directories into a directory, refusing names that would leave it.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "archive/gzip_stream.h"
#include "archive/tar_writer.h"

class Untar {
public:
	explicit Untar(std::string name, TarProgress progress = {});
	~Untar();
	Untar(const Untar&) = delete;
	Untar& operator=(const Untar&) = delete;

	// Opens the archive file, checks its gzip header ("cannot read gzip
	// header", "not a gzip file") and sets up decompression.
	bool open();
	// Up to count decompressed bytes: the number read, 0 at the end of the
	// data, -1 when there is no stream. Reports progress: compressed bytes
	// consumed against the file's size.
	long read(char* bytes, size_t count);

	const std::string& name() const { return name_; }
	// Every failure logged so far, joined by "; " ("" while none).
	const std::string& error() const { return error_; }
	// True once the compressed data has ended with a correct trailer.
	bool streamEnded() const { return stream_ && stream_->ended(); }
	// Why the compressed data stopped short ("" when it has not).
	std::string streamError() const { return stream_ ? stream_->error() : std::string(); }

	// Logs a line with the archive's prefix ("Untar <name>: ").
	void log(zt::LogLevel level, const std::string& text) const;
	// Logs a failure, adds it to error(), and returns false.
	bool fail(const std::string& text);

private:
	std::string name_;
	TarProgress progress_;
	uint64_t total_ = 0;  // bytes of the archive file
	uint64_t done_ = 0;   // compressed bytes consumed
	std::unique_ptr<std::ifstream> file_;
	std::unique_ptr<izstream> stream_;
	std::string error_;
};

// What an extraction may take: a small archive can expand to far more than
// the disk holds.
struct ExtractLimits {
	// Bytes the archive's entries may add up to (headers and data, skipped
	// entries too); the build setting WARDEX_BACKUP_MAX_BYTES.
	uint64_t maxBytes = kBackupMaxBytes;
	// Bytes left free on the destination's file system.
	uint64_t diskReserve = kBackupDiskReserve;
	// Entries (headers) the archive may hold: every file becomes an object
	// of the server's Files map, which it reads at start.
	uint64_t maxEntries = backupMaxEntries();
	// Bytes of the path of the directory the store will live in, when that
	// is not the destination (an import extracts beside it): an entry whose
	// path there would pass PATH_MAX is refused. 0: the destination's.
	size_t placeBytes = 0;

	static const uint64_t kBackupMaxBytes;
	static const uint64_t kBackupDiskReserve;
	static constexpr uint64_t kDefaultMaxEntries = 10000;

	// The process's bound on entries (the program's start may set another).
	static uint64_t backupMaxEntries();
	static void setBackupMaxEntries(uint64_t entries);
};

// Extracts the archive read through untar into destination (which must
// exist): the entries of a store (its database with the database's journals,
// and the "files" tree), regular files and directories only; other names and
// entry types are passed over. Absolute names, ".." parts and paths through a
// symbolic link are refused and end the extraction, as does passing a limit.
// True only when the whole archive was read, up to the end of its compressed
// data. What was extracted before a failure stays.
bool importBackup(Untar& untar, const std::string& destination, const ExtractLimits& limits = {});
