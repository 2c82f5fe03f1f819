// The checks a database file passes before an import may make it the
// server's store: SQLite's quick check, a schema that is exactly the
// server's own (a view, trigger or table of its own would break or change
// every later write), and object rows that all decode, carry their own id
// and stay within the bound of a client's add.
#pragma once

#include <string>

// Why the database at dbPath may not become the server's store, as the end
// of a sentence about it ("is not usable: ...", "holds a trigger ..."); ""
// when it may.
std::string stagedDatabaseRefusal(const std::string& dbPath);
