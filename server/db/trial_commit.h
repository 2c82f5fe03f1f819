// After a failed commit the server stays stopped until the disk takes a
// commit again: reading the store needs no room, so an enable alone would
// start a server whose next writes are acknowledged and lost once more.
#pragma once

#include <cstdint>
#include <string>

// What a trial writes: enough that a disk with only scraps of room left
// fails it, as a commit window's worth of changes would.
constexpr uint64_t kTrialCommitBytes = 256 * 1024;

// A trial on the closed database at dbPath: the write-ahead log is emptied
// into the file and cut to nothing, a row of kTrialCommitBytes is committed
// and removed again, and the log is emptied once more; each step needs
// room the disk really has. True when there is no file yet. False with
// SQLite's reason.
bool trialCommit(const std::string& dbPath, std::string* error);
