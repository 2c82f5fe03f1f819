// Whether a data directory can be used: what the store will do there, tried
// before a change is queued (make the directory, write a file, open a
// database), with whatever the trial made removed again when it fails.
#pragma once

#include <string>

// "" when the store can live in dir (a resolved path), else why it cannot:
// "the path of its database would be N bytes, longer than the M SQLite
// opens", "it cannot be made, or a file cannot be written in it", or
// "SQLite cannot open a database in it: ...". A refused directory is left as
// it was: the folders the trial made are removed. An accepted one keeps its
// folders; the trial's database goes, and one that was there is not opened.
std::string dataDirectoryRefusal(const std::string& dir);
