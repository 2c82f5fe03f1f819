// Runs a command line through the shell, as the tests run GNU tar, gzip and
// the like on the files they check.
#pragma once

#include <string>

namespace wardex::test {

struct ShellResult {
	int status = -1;     // exit status; -1 when the command did not exit
	std::string output;  // standard output and error together
};

ShellResult shellCommand(const std::string& line);

}  // namespace wardex::test
