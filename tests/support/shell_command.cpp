/*
 * Runs a line through popen and reads its output to the end before pclose collects the exit
 * status.
 */
#include "tests/support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace wardex::test {

ShellResult shellCommand(const std::string& line)
{
	ShellResult result;
	FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
	if (!pipe)
		return result;
	char buffer[4096];
	for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
		result.output.append(buffer, n);
	int status = ::pclose(pipe);
	// A shell ended by a signal gives -1.
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

}  // namespace wardex::test
