// Reading request targets and query parameters from what clients send.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/webhost/request_target.h"

namespace {

// Checks two readers of raw text: parseRequestTarget, which gives a decoded path and an untouched
// query or else an error, and queryParameter, which decodes one value out of such a query. Leaving
// the query encoded until then keeps an escaped & or = from being taken for a separator.
TEST(RequestTarget, ReadsPathAndQuery)
{
	struct Case {
		const char* raw;
		std::optional<std::string> path;  // nullopt: refused
		const char* query;
	};
	// Escapes are decoded before the path is judged, so /a/%2e%2e/b is refused like /a/../b.
	// Segments that are exactly . or .. are refused, but not names such as ..y.
	const Case cases[] = {
		{"/", "/", ""},
		{"/a/b?x=1&y=2", "/a/b", "x=1&y=2"},
		{"/a%20b", "/a b", ""},
		{"/a%2Fb", "/a/b", ""},
		{"/a?b?c", "/a", "b?c"},
		{"/a?q=%20", "/a", "q=%20"},             // the query stays as sent
		{"/a#frag", "/a", ""},                   // a fragment is dropped
		{"/bad%zzescape", "/bad%zzescape", ""},  // invalid escapes stay literal
		{"/end%4", "/end%4", ""},
		{"/end%", "/end%", ""},
		{"/%41%42", "/AB", ""},
		{"/x/.hidden", "/x/.hidden", ""},
		{"/x/..y", "/x/..y", ""},
		{"", std::nullopt, ""},
		{"a/b", std::nullopt, ""},
		{"http://host/a", std::nullopt, ""},
		{"/a%00b", std::nullopt, ""},
		{"/a%0d%0aSet-Cookie:x", std::nullopt, ""},
		{"/a/../b", std::nullopt, ""},
		{"/a/%2e%2e/b", std::nullopt, ""},
		{"/..", std::nullopt, ""},
		{"/./a", std::nullopt, ""},
	};
	for (const Case& c : cases) {
		std::string error;
		auto target = parseRequestTarget(c.raw, &error);
		// Fatal on a mismatch, since the lines below dereference both.
		ASSERT_EQ(target.has_value(), c.path.has_value()) << c.raw;
		if (!target) {
			EXPECT_FALSE(error.empty()) << c.raw;
			continue;
		}
		EXPECT_EQ(target->path, *c.path) << c.raw;
		EXPECT_EQ(target->query, c.query) << c.raw;
	}
}

TEST(RequestTarget, FindsQueryParameters)
{
	struct Case {
		const char* query;
		const char* name;
		std::optional<std::string> value;
	};
	// The first match wins, and a value starts after the first =, so a=1=2 gives 1=2. A name
	// without = has an empty value, while an absent one gives nullopt.
	const Case cases[] = {
		{"a=1&b=2", "b", "2"},
		{"a=1&a=2", "a", "1"},
		{"a&b=2", "a", ""},
		{"a=x+y%21", "a", "x y!"},
		{"a%20b=1", "a b", "1"},
		{"a=%zz", "a", "%zz"},
		{"&&a=1&", "a", "1"},
		{"ab=1", "a", std::nullopt},
		{"", "a", std::nullopt},
		{"a=1=2", "a", "1=2"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(queryParameter(c.query, c.name), c.value) << c.query << " " << c.name;
}

}  // namespace
