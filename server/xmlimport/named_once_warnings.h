// Warnings about names an import reads from outside (fields, object types):
// an export may name one of its own in every object, and a line for each
// would rotate everything earlier out of the log while the names filled the
// memory. Each name is told once, for the first few names; the occurrences
// past those are counted and told in one line at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class NamedOnceWarnings {
public:
	explicit NamedOnceWarnings(size_t namesTold) : namesTold_(namesTold) {}

	// True when name is to be told now: its first occurrence, while fewer
	// names than the bound have been told. A name told already is neither
	// told nor counted again; one past the bound is counted.
	bool tellFirst(const std::string& name);
	// The occurrences counted past the bound; forgets every name and count.
	uint64_t takeUntold();

private:
	size_t namesTold_;
	std::set<std::string> told_;
	uint64_t untold_ = 0;
};
