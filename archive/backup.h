// Backups of the server's store: the data directory's database file and its
// "files" tree written as one gzip-compressed tar archive, and read back into
// a staging directory that the server then puts in place of its own.
#pragma once

#include <string>
#include <vector>

#include "archive/tar_extract.h"
#include "archive/tar_writer.h"

// The two items of a data directory that a backup holds.
constexpr const char* kBackupDatabase = "wardex.db";
constexpr const char* kBackupFiles = "files";

// Everything of a data directory that belongs to the store: the database,
// the journals SQLite keeps beside it, and the files tree. Whatever else the
// directory holds is the user's.
const std::vector<std::string>& storeItemNames();
// Whether an archive entry, split into its name's parts, is one of the
// store's: a database file of storeItemNames(), or inside the files tree.
bool isStoreEntry(const std::vector<std::string>& parts);

// Writes dataDirectory's "wardex.db" and "files" tree to archivePath (mode
// 0600, through a temporary file renamed at the end). The database must be
// closed and checkpointed before: its -wal and -journal files are not
// archived. On failure error (when given) gets the reason and no file is left
// (an older archive under the name stays as it was).
bool writeBackup(const std::string& dataDirectory, const std::string& archivePath, const TarProgress& progress,
	std::string* error = nullptr);

// Extracts archivePath's store entries into stagingDirectory, which must not
// exist yet and is created with mode 0700 (its parent must exist), within
// limits. True only when the whole
// archive was read with its checksums right; on failure error (when given)
// gets the reason and the staging directory is removed again.
bool readBackup(const std::string& archivePath, const std::string& stagingDirectory, const TarProgress& progress,
	std::string* error = nullptr, const ExtractLimits& limits = {});
