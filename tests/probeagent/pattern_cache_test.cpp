// The cache of compiled expect patterns: one compilation per text, separate
// ones for separate texts, the least recently used leaving first, and verdicts
// that do not depend on where a pattern came from.
#include <gtest/gtest.h>

#include "probeagent/pattern_cache.h"

namespace {

using namespace probeagent;

// Tells a cached pattern from a recompiled one by comparing pointers: the same matcher means a
// hit, another one a new compilation. The tests hold on to the shared pointers they got, so a
// matcher that left the cache stays alive and its address cannot be reused, which would make a
// recompiled pattern look like a hit.
std::shared_ptr<const zt::RegexMatcher> compiled(PatternCache& cache, const std::string& pattern)
{
	std::string error;
	auto matcher = cache.get(pattern, &error);
	EXPECT_TRUE(matcher) << pattern << ": " << error;
	return matcher;
}

TEST(PatternCacheTest, CompilesEachTextOnceAndSeparateTextsApart)
{
	PatternCache cache;
	auto http = compiled(cache, "^HTTP/1\\.");
	auto smtp = compiled(cache, "^220");
	EXPECT_EQ(compiled(cache, "^HTTP/1\\."), http) << "the same text gives the same compiled pattern";
	EXPECT_NE(http, smtp);
	EXPECT_NE(compiled(cache, "^HTTP/1\\.$"), http) << "a text that only begins alike is another pattern";
	EXPECT_EQ(cache.size(), 3u);
	EXPECT_TRUE(http->matches("HTTP/1.0 200 OK"));
	EXPECT_FALSE(smtp->matches("HTTP/1.0 200 OK"));
}

TEST(PatternCacheTest, TheLeastRecentlyUsedPatternLeavesFirst)
{
	PatternCache cache(2);
	auto a = compiled(cache, "^a");
	auto b = compiled(cache, "^b");
	EXPECT_EQ(compiled(cache, "^a"), a);  // now the most recent
	auto c = compiled(cache, "^c");       // "^b" leaves
	EXPECT_EQ(cache.size(), 2u);
	EXPECT_EQ(compiled(cache, "^a"), a);
	EXPECT_EQ(compiled(cache, "^c"), c);
	// The two lookups above left "^a" older than "^c", so "^a" makes room here, and the last line
	// finds it compiled anew.
	auto again = compiled(cache, "^b");  // compiled anew; "^a" leaves
	EXPECT_NE(again, b);
	EXPECT_NE(compiled(cache, "^a"), a);
}

TEST(PatternCacheTest, PatternsThatLeftStillMatchAsBefore)
{
	// Probes keep the pattern they were given while the cache moves on.
	struct Case {
		std::string pattern;
		std::string text;
		bool match;
	};
	const Case cases[] = {
		{"^HTTP/1\\.", "HTTP/1.1 301", true},
		{"^220.*SMTP", "220 mail ESMTP", true},
		{"^\\+OK", "-ERR", false},
		{"^SSH-2\\.0-", "SSH-2.0-dropbear", true},
		{"^[0-9]{3} ", "2xx ", false},
	};
	// Five patterns take turns in two places, so each has left again before round 1 asks for it,
	// and all ten lookups compile.
	PatternCache cache(2);
	std::vector<std::shared_ptr<const zt::RegexMatcher>> held;
	for (int round = 0; round < 2; round++)
		for (const Case& c : cases) {
			auto matcher = compiled(cache, c.pattern);
			ASSERT_TRUE(matcher);
			EXPECT_EQ(matcher->matches(c.text), c.match) << c.pattern << " round " << round;
			held.push_back(matcher);
		}
	EXPECT_EQ(cache.size(), 2u);
	for (size_t i = 0; i < held.size(); i++) {
		// held lists the cases in order, twice over, so the remainder finds the case: entry 7
		// belongs to case 2.
		const Case& c = cases[i % std::size(cases)];
		EXPECT_EQ(held[i]->matches(c.text), c.match) << c.pattern << " held after it left";
	}
}

TEST(PatternCacheTest, ABadPatternIsRefusedEveryTimeWithItsReason)
{
	PatternCache cache;
	const std::pair<std::string, std::string> bad[] = {
		{"(unclosed", "unmatched ("},
		{"^(a)\\1", "back-reference \\1 not allowed"},
		{"*x", "repetition '*' with nothing before it"},
	};
	// Repeating the lookups shows that a refusal is not remembered as a success and that its
	// reason is given again, not just the first time.
	for (int attempt = 0; attempt < 3; attempt++)
		for (const auto& [pattern, reason] : bad) {
			std::string error;
			EXPECT_EQ(cache.get(pattern, &error), nullptr) << pattern;
			EXPECT_EQ(error, reason) << pattern << " attempt " << attempt;
		}
	EXPECT_EQ(cache.size(), 0u) << "refused patterns take no place";
	// A fresh string, since the check below is that a success leaves it empty.
	std::string error;
	EXPECT_TRUE(cache.get("^ok", &error));
	EXPECT_EQ(error, "");
}

}  // namespace
