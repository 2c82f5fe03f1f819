// One compiled expect pattern of a probe: POSIX extended syntax, matched over
// the received bytes as they are (NUL bytes included, not cut there).
#pragma once

#include <memory>
#include <regex.h>
#include <string>
#include <string_view>

namespace probeagent {

class RegexMatcher {
public:
	// nullptr with the reason in *error when the pattern does not compile.
	static std::unique_ptr<RegexMatcher> compile(const std::string& pattern, std::string* error);
	~RegexMatcher();
	RegexMatcher(const RegexMatcher&) = delete;
	RegexMatcher& operator=(const RegexMatcher&) = delete;

	// Whether the pattern matches somewhere in text.
	bool matches(std::string_view text) const;

private:
	RegexMatcher() = default;
	regex_t program_{};
	bool compiled_ = false;
};

}  // namespace probeagent
