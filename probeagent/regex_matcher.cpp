// Expect patterns on the C library's POSIX regular expressions.
#include "probeagent/regex_matcher.h"

#include <algorithm>

namespace probeagent {

namespace {

// The C library compiles a repetition by copying the repeated part, so a
// few characters ("a+++++...", "((a{200}){200}){200}") can ask for
// gigabytes before regcomp returns. Expect patterns are short texts such as
// "^220"; these limits leave every sensible one alone.
constexpr size_t kMaxPatternLength = 4096;
constexpr unsigned kMaxRepeatBound = 255;     // the least upper bound POSIX grants
constexpr unsigned long kMaxRepeatCopies = 4096;  // product of all bounds in a pattern

// Index just past a bracket expression that starts at open ('['); a ']'
// right after "[" or "[^" belongs to the set.
size_t skipBracket(const std::string& p, size_t open)
{
	size_t i = open + 1;
	if (i < p.size() && p[i] == '^')
		i++;
	if (i < p.size() && p[i] == ']')
		i++;
	while (i < p.size() && p[i] != ']') {
		if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
			size_t end = p.find(std::string{p[i + 1], ']'}, i + 2);
			i = end == std::string::npos ? p.size() : end + 2;
		} else {
			i++;
		}
	}
	return i + 1;
}

// Why pattern would cost too much to compile; "" when it would not.
std::string repetitionProblem(const std::string& p)
{
	if (p.size() > kMaxPatternLength)
		return "pattern longer than " + std::to_string(kMaxPatternLength) + " bytes";
	unsigned long copies = 1;
	bool afterRepeat = false;
	for (size_t i = 0; i < p.size();) {
		char c = p[i];
		bool repeat = c == '*' || c == '+' || c == '?' || c == '{';
		// '+' and a bound copy what they repeat, repetitions included: stacked,
		// the copies double with every character.
		if ((c == '+' || c == '{') && afterRepeat)
			return "repetition of a repetition";
		if (c == '{') {
			size_t close = p.find('}', i);
			if (close == std::string::npos)
				return {};  // regcomp explains a bound that is not closed
			// {m}, {m,} and {m,n} copy the part up to the larger number of times.
			unsigned long bound = 0, number = 0;
			for (size_t j = i + 1; j < close; j++) {
				number = p[j] >= '0' && p[j] <= '9' ? number * 10 + unsigned(p[j] - '0') : 0;
				if (number > kMaxRepeatBound)
					return "repetition bound above " + std::to_string(kMaxRepeatBound);
				bound = std::max(bound, number);
			}
			copies *= std::max(bound, 1ul);
			if (copies > kMaxRepeatCopies)
				return "repetitions multiply beyond " + std::to_string(kMaxRepeatCopies) + " copies";
			i = close + 1;
		} else if (c == '\\') {
			i += 2;
		} else if (c == '[') {
			i = skipBracket(p, i);
		} else {
			i++;
		}
		afterRepeat = repeat;
	}
	return {};
}

}  // namespace

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern, std::string* error)
{
	// regcomp reads a C string: a NUL inside would silently shorten the pattern.
	if (pattern.find('\0') != std::string::npos) {
		*error = "pattern holds a NUL byte";
		return nullptr;
	}
	if (std::string problem = repetitionProblem(pattern); !problem.empty()) {
		*error = problem;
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
