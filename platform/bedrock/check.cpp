#include "platform/bedrock/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

const char* wardexVersionText() { return WARDEX_VERSION; }

void assertFailed(const char* expression, const char* function, const char* file, int line)
{
	std::string text = std::string("BUG in wardex version ") + wardexVersionText() + ": ASSERT " + expression +
		" failed in " + function + " at " + file + ":" + std::to_string(line) + "\n";
	std::fflush(stdout);
	// One write and no lock, so that the line is whole even when other threads
	// print too, and a check that fails while the log is held still reports.
	(void)!::write(1, text.data(), text.size());
	std::abort();
}
