// Syslog rule patterns come from administrators and the texts they are
// matched against from anyone who can reach the listener: any pattern must
// compile or be refused with a reason, and a compiled one must answer for
// any text of up to a datagram's size in time linear in the text, the same
// whether the text is searched whole or fed in pieces (without '$'). A pattern of letters
// and digits only is a plain search for itself.
//
// Input: the pattern up to the first newline, then the text.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/object/regex.h"
#include "platform/kitbag/regex_matcher.h"

namespace {

constexpr size_t kMaxText = 4096 + 32;  // a datagram with its sender in front

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "syslog_pattern_fuzz: %s\n", what);
		std::abort();
	}
}

bool isPlainWord(std::string_view pattern)
{
	return !pattern.empty() &&
		std::all_of(pattern.begin(), pattern.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view in(reinterpret_cast<const char*>(data), size);
	size_t nl = in.find('\n');
	if (nl == std::string_view::npos)
		return 0;
	std::string pattern(in.substr(0, nl));
	std::string_view text = in.substr(nl + 1, kMaxText);

	ref<Regex> rule = newRegex(pattern);
	check(rule->failed() != rule->errorText().empty(), "a failure comes with its reason, a success without");
	if (rule->failed()) {
		check(!rule->match(text), "a refused pattern matches nothing");
		return 0;
	}
	bool whole = rule->match(text);
	if (isPlainWord(pattern))
		check(whole == (text.find(pattern) != std::string_view::npos), "a word is found where it stands");

	// A search in pieces takes '$' as the end of what came so far, and stays
	// matched: only patterns without it must agree at the end.
	if (pattern.find('$') != std::string::npos)
		return 0;
	std::string error;
	auto matcher = zt::RegexMatcher::compile(pattern, &error);
	check(matcher != nullptr, "the rule's pattern compiles for the matcher too");
	zt::PatternSearch search(*matcher);
	// Pieces of 1, 2, 3, ... bytes: matches that span pieces count.
	size_t at = 0;
	for (size_t piece = 1; at < text.size(); piece++) {
		search.feed(text.substr(at, piece));
		at += piece;
	}
	check(search.feed({}) == whole, "a search in pieces agrees with the whole text");
	return 0;
}
