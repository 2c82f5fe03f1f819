#include "base/object/regex.h"

#include <regex.h>

struct Regex::Compiled {
	regex_t re;
	bool built = false;  // a failed regcomp leaves nothing to free
	~Compiled()
	{
		if (built)
			regfree(&re);
	}
};

Regex::Regex(std::string pattern) : pattern_(std::move(pattern))
{
	// The compiler reads a C string: a NUL inside the pattern would silently
	// cut it, so such a pattern is refused instead.
	if (pattern_.find('\0') != std::string::npos) {
		error_ = "pattern contains a NUL byte";
		return;
	}
	auto c = std::make_unique<Compiled>();
	// REG_NOSUB: users only ask whether it matches, never where.
	int rc = regcomp(&c->re, pattern_.c_str(), REG_EXTENDED | REG_NOSUB);
	if (rc != 0) {
		char buf[256];
		regerror(rc, &c->re, buf, sizeof buf);
		error_ = buf;
		return;
	}
	c->built = true;
	compiled_ = std::move(c);
}

Regex::~Regex() = default;

bool Regex::match(std::string_view text, int flags) const
{
	if (!compiled_)
		return false;
	// REG_STARTEND bounds the search by the range in pm[0] rather than by the
	// first NUL, so syslog texts with embedded NULs are searched whole.
	regmatch_t pm[1];
	pm[0].rm_so = 0;
	pm[0].rm_eo = regoff_t(text.size());
	int eflags = REG_STARTEND | (flags & (REG_NOTBOL | REG_NOTEOL));
	// An empty view may have no storage; the matcher still wants a pointer.
	const char* data = text.data() ? text.data() : "";
	return regexec(&compiled_->re, data, 1, pm, eflags) == 0;
}

ref<Regex> newRegex(std::string pattern) { return ref<Regex>(new Regex(std::move(pattern))); }
