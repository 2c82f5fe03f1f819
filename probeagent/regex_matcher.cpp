// Expect patterns on the C library's POSIX regular expressions.
#include "probeagent/regex_matcher.h"

namespace probeagent {

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern, std::string* error)
{
	// regcomp reads a C string: a NUL inside would silently shorten the pattern.
	if (pattern.find('\0') != std::string::npos) {
		*error = "pattern holds a NUL byte";
		return nullptr;
	}
	std::unique_ptr<RegexMatcher> m(new RegexMatcher);
	int rc = regcomp(&m->program_, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
	if (rc != 0) {
		char text[256];
		regerror(rc, &m->program_, text, sizeof text);
		*error = text;
		return nullptr;  // a failed regcomp leaves nothing to free
	}
	m->compiled_ = true;
	return m;
}

RegexMatcher::~RegexMatcher()
{
	if (compiled_)
		regfree(&program_);
}

bool RegexMatcher::matches(std::string_view text) const
{
	// REG_STARTEND bounds the subject by the range in pmatch[0], not by a NUL.
	regmatch_t range[1];
	range[0].rm_so = 0;
	range[0].rm_eo = regoff_t(text.size());
	static const char empty = '\0';
	return regexec(&program_, text.empty() ? &empty : text.data(), 1, range, REG_STARTEND) == 0;
}

}  // namespace probeagent
