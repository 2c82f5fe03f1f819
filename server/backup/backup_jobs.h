// The work of the settings commands export, import, vacuum and debug, done on
// a data directory while the server is stopped (debug: on the running one).
// The application object wraps each in its jobs and state texts.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zt {
class Looper;
}
class Server;

// Receives progress texts ("42% complete", "importing xml backup object #3").
using BackupProgress = std::function<void(const std::string& text)>;

// Writes dataDir's store to archivePath: a database left with a write-ahead
// log (after a kill) is checkpointed first, so the archive holds every
// committed change. False with the reason; no partial archive is left.
bool exportStore(const std::string& dataDir, const std::string& archivePath, const BackupProgress& progress,
	std::string* error);

// Copies what a database's write-ahead log holds into the file itself and
// empties the log. True when there is no database or the log was emptied.
bool checkpointDatabase(const std::string& dbPath, std::string* error);

// Replaces dataDir's store with the one in file: an XML export of an older
// version, else a backup archive holding "wardex.db". The new store is built
// in a staging directory through a temporary server on looper (which must be
// gated), loaded there, and put in place only when it is whole and loads; on
// any failure dataDir is left as it was. False with the reason. On success
// the old store stays set aside (store_swap.h) until the server runs on the
// new one, and refused says how many objects of an XML export were left out
// and where the log says why ("" when none was).
bool importStore(const std::string& file, const std::string& dataDir, zt::Looper& looper,
	const BackupProgress& progress, std::string* error, std::string* refused = nullptr);

// Whether the file at dbPath is an SQLite database that passes a quick check;
// reason says why not.
bool databaseUsable(const std::string& dbPath, std::string* reason);

// VACUUM of dataDir's "wardex.db" on a worker thread of its own; progress
// gets "in progress" while it works. False with the reason ("could not open
// db: ..." when the file is missing or cannot be opened).
bool vacuumStore(const std::string& dataDir, zt::Looper& looper, const BackupProgress& progress, std::string* error);

// The debug command's dump of the running server: the whole Root map for an
// empty path; else the map path[0], whole or only the objects path[1...].
// Why nothing could be dumped ("could not find handler [9]"); "" when done.
std::string debugDump(Server* server, const std::vector<uint32_t>& path, uint32_t objectId, std::ostream& out);
// Writes a dump to a new file "wardex-dump-<UTC time>.txt" in the log
// folder, each line escaped as log lines are; its path, or "" with *error
// set when it could not be written.
std::string writeDebugDumpFile(const std::string& dump, std::string* error);
// Dump files kept in the log directory: each new one removes the oldest past
// this, so that a client asking for dumps cannot fill the flash with them.
constexpr size_t kMaxDebugDumpFiles = 20;
