#include "base/object/regex.h"

#include "platform/kitbag/regex_matcher.h"

struct Regex::Compiled {
	std::unique_ptr<zt::RegexMatcher> matcher;
};

Regex::Regex(std::string pattern) : pattern_(std::move(pattern))
{
	// Patterns are typed as text: a NUL inside one is a mistake, not a byte
	// to look for.
	if (pattern_.find('\0') != std::string::npos) {
		error_ = "pattern contains a NUL byte";
		return;
	}
	auto matcher = zt::RegexMatcher::compile(pattern_, &error_);
	if (!matcher)
		return;
	compiled_ = std::make_unique<Compiled>(Compiled{std::move(matcher)});
}

Regex::~Regex() = default;

bool Regex::match(std::string_view text) const { return compiled_ && compiled_->matcher->matches(text); }

const zt::PatternProgram* Regex::program() const { return compiled_ ? &compiled_->matcher->program() : nullptr; }

ref<Regex> newRegex(std::string pattern) { return ref<Regex>(new Regex(std::move(pattern))); }
