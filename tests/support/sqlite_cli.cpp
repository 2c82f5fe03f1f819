#include "tests/support/sqlite_cli.h"

#include <cstdio>

namespace wardex::test {

std::string sqliteCli(const std::string& file, const std::string& query)
{
	// The query goes through a script file: no shell quoting of SQL.
	std::string script = file + ".commands";
	FILE* f = std::fopen(script.c_str(), "w");
	if (!f)
		return "cannot write commands";
	std::fputs((query + "\n").c_str(), f);
	std::fclose(f);
	FILE* pipe = popen(("sqlite3 '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
	if (!pipe)
		return "popen failed";
	std::string out;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		out.append(buffer, n);
	pclose(pipe);
	return out;
}

}  // namespace wardex::test
