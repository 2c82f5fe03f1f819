// Compiled regular expressions shared by reference: the syslog rules and the
// probes' "match regexp" comparisons hold one each. POSIX extended syntax
// without back-references, compiled once when made into an automaton that
// reads each byte of a text once, so a match never costs more than (pattern
// states x text bytes); not a general text-search facility.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/object/refobject.h"

namespace zt {
struct PatternProgram;
}

class Regex : public RefObject {
public:
	~Regex() override;
	Regex(const Regex&) = delete;
	Regex& operator=(const Regex&) = delete;

	const std::string& pattern() const { return pattern_; }
	// Set when the pattern did not compile; such an expression matches nothing.
	bool failed() const { return !compiled_; }
	// The compiler's reason for a failure, empty after a success.
	const std::string& errorText() const { return error_; }

	// Whether the expression matches anywhere in text. The whole byte string
	// is searched, NUL bytes included.
	bool match(std::string_view text) const;
	// The compiled automaton, for searching several expressions at once;
	// null when compilation failed.
	const zt::PatternProgram* program() const;

private:
	friend ref<Regex> newRegex(std::string pattern);
	explicit Regex(std::string pattern);

	struct Compiled;
	std::string pattern_;
	std::string error_;
	std::unique_ptr<Compiled> compiled_;  // null when compilation failed
};

// Compiles pattern (a count-0 object inside the holder).
ref<Regex> newRegex(std::string pattern);
