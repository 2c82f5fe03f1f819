#include "base/object/regex.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// The C library builds a repeated piece once per repetition, and a piece
// repeated inside a repeated piece once per product: "a{1,30000}" takes
// gigabytes and twenty stacked "+" double the tree twenty times. Patterns
// come from administrators and are compiled in the server's process, so one
// whose expansion passes this many pieces is refused before it is compiled.
constexpr size_t kMaxExpandedPieces = 10000;

// The number after a '{' at text[at], and where it ends; none: 0 at at.
size_t boundNumber(const std::string& text, size_t& at)
{
	size_t value = 0;
	while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
		value = std::min<size_t>(value * 10 + size_t(text[at] - '0'), kMaxExpandedPieces + 1);
		at++;
	}
	return value;
}

// An upper estimate of the pieces the compiled form of an extended
// expression holds: atoms count 1, alternatives and sequences add, a
// repetition multiplies what it repeats ("+" and "{m,n}" copy it, "*" and "?"
// wrap it). Capped just above the limit. A repetition of a repetition
// ("a+*", "a{2}+"), which POSIX leaves undefined and which costs the C library
// far more than its pieces, counts as over the limit.
size_t expandedPieces(const std::string& pattern)
{
	struct Level {
		size_t total = 0;  // the pieces of this group so far
		size_t last = 0;   // the last atom or group, which a repetition applies to
	};
	std::vector<Level> levels(1);
	bool repeated = false;  // the last thing read was a repetition
	auto capped = [](size_t n) { return std::min(n, kMaxExpandedPieces + 1); };
	auto atom = [&](size_t pieces) {
		Level& l = levels.back();
		l.total = capped(l.total + pieces);
		l.last = pieces;
	};
	auto repeat = [&](size_t times) {
		Level& l = levels.back();
		size_t copies = capped(l.last * std::max<size_t>(times, 1));
		l.total = capped(l.total - l.last + copies);
		l.last = copies;
	};
	for (size_t at = 0; at < pattern.size(); at++) {
		char c = pattern[at];
		bool wasRepeated = repeated;
		repeated = c == '+' || c == '*' || c == '?' || c == '{';
		if (repeated && wasRepeated) {
			levels.back().total = kMaxExpandedPieces + 1;
			break;
		}
		switch (c) {
		case '\\':
			at++;
			atom(1);
			break;
		case '[': {
			// A bracket expression is one atom; ']' right after '[' or "[^" belongs to it.
			size_t end = at + 1;
			if (end < pattern.size() && pattern[end] == '^')
				end++;
			if (end < pattern.size() && pattern[end] == ']')
				end++;
			while (end < pattern.size() && pattern[end] != ']') {
				if (pattern[end] == '[' && end + 1 < pattern.size() &&
					(pattern[end + 1] == ':' || pattern[end + 1] == '.' || pattern[end + 1] == '=')) {
					size_t close = pattern.find(std::string(1, pattern[end + 1]) + "]", end + 2);
					end = close == std::string::npos ? pattern.size() : close + 2;
				} else {
					end++;
				}
			}
			at = end;
			atom(1);
			break;
		}
		case '(':
			levels.emplace_back();
			break;
		case ')':
			if (levels.size() > 1) {
				size_t group = levels.back().total + 1;
				levels.pop_back();
				atom(group);
			}
			break;
		case '|':
			levels.back().last = 0;
			break;
		case '+':
			repeat(2);
			break;
		case '*':
		case '?':
			repeat(1);
			break;
		case '{': {
			size_t end = at + 1;
			size_t low = boundNumber(pattern, end);
			size_t high = low;
			if (end < pattern.size() && pattern[end] == ',') {
				end++;
				high = end < pattern.size() && pattern[end] == '}' ? low + 1 : boundNumber(pattern, end);
			}
			at = pattern.find('}', at);
			if (at == std::string::npos)
				at = pattern.size();
			repeat(std::max(low, high));
			break;
		}
		default:
			atom(1);
			break;
		}
	}
	size_t total = 0;
	for (const Level& l : levels)
		total = capped(total + l.total);
	return total;
}

}  // namespace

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
	if (expandedPieces(pattern_) > kMaxExpandedPieces) {
		error_ = "pattern repeats too much";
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
