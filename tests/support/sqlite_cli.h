// Runs the sqlite3 command-line tool on a database file, as an outside reader
// of the committed state would, and returns what it printed.
#pragma once

#include <string>

namespace wardex::test {

// The output (standard output and error) of `sqlite3 FILE` fed one query.
std::string sqliteCli(const std::string& file, const std::string& query);

}  // namespace wardex::test
