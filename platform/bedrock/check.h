// Internal checks. A failed check is a programming fault: it prints one
// "BUG in wardex version ..." line and stops the process at once, so a core
// dump shows the failing state. Checks are compiled into every build.
#pragma once

// The product's release text, a build constant.
const char* wardexVersionText();

[[noreturn]] void assertFailed(const char* expression, const char* function, const char* file, int line);

#define WDX_ASSERT(expr) ((expr) ? (void)0 : assertFailed(#expr, __PRETTY_FUNCTION__, __FILE__, __LINE__))
