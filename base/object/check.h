// Internal checks and the error texts about objects. A failed check is a
// programming fault: it prints one "BUG in wardex version ..." line and stops
// the process at once, so a core dump shows the failing state.
#pragma once

#include <cerrno>
#include <string>

class BaseObject;

// The product's release text, a build constant.
const char* wardexVersionText();

[[noreturn]] void assertFailed(const char* expression, const char* function, const char* file, int line);

#define WDX_ASSERT(expr) \
	((expr) ? (void)0 : assertFailed(#expr, __PRETTY_FUNCTION__, __FILE__, __LINE__))

// "ERROR: <description>: <reason>"
std::string objectError(const BaseObject* object, const std::string& reason);
// "<description>: ", the start of a log line about one object.
std::string objectPrefix(const BaseObject* object);
// The current errno as "<number>:<message>".
std::string errnoText();
