#include "base/object/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "base/object/base_object.h"

#ifndef WARDEX_VERSION
#define WARDEX_VERSION "0.1.0"
#endif

const char* wardexVersionText() { return WARDEX_VERSION; }

void assertFailed(const char* expression, const char* function, const char* file, int line)
{
	std::string text = std::string("BUG in wardex version ") + wardexVersionText() + ": ASSERT " + expression +
		" failed in " + function + " at " + file + ":" + std::to_string(line) + "\n";
	std::fflush(stdout);
	// One write, so that the line is whole even when other threads print too.
	(void)!::write(1, text.data(), text.size());
	std::abort();
}

std::string objectError(const BaseObject* object, const std::string& reason)
{
	return "ERROR: " + object->describe() + ": " + reason;
}

std::string objectPrefix(const BaseObject* object) { return object->describe() + ": "; }

std::string errnoText()
{
	int e = errno;
	return std::to_string(unsigned(e)) + ":" + std::strerror(e);
}
