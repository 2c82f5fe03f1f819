/*
 * Table-driven checks of how request text is decoded: query strings, decimal ids, the session
 * cookie, base paths and POST bodies, plus the cookie text sent back. Most tests loop over input
 * and expected pairs and print the input on failure, so a new edge case is usually one more row.
 */
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/http_request.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

TEST(HttpRequest, QueryDecoding)
{
	// The first of two equal names wins, so a stays "1". Pairs with an empty name or no equals
	// sign are dropped, while "n=" is kept as an empty value. Values are decoded but names are
	// not, and a malformed escape such as %zz stays as written.
	struct Case {
		std::string query;
		std::map<std::string, std::string> expected;
	} cases[] = {
		{"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}}},
		{"x=a+b%20c", {{"x", "a b c"}}},
		{"=v&n=", {{"n", ""}}},
		{"noequals", {}},
		{"", {}},
		{"p=%zz%4", {{"p", "%zz%4"}}},
		{"a%20b=1", {{"a%20b", "1"}}},
		{"serviceId=OVK.Synchronize&x", {{"serviceId", "OVK.Synchronize"}}},
	};
	for (const Case& c : cases) {
		std::map<std::string, std::string> out;
		decodeQuery(c.query, out);
		EXPECT_EQ(out, c.expected) << c.query;
	}
}

TEST(HttpRequest, DecimalIds)
{
	// Leading zeros are accepted in "007", but a text longer than the 20 digits of UINT64_MAX is
	// refused even when its value is 1. Signs, spaces and trailing letters are refused too.
	struct Case {
		std::string text;
		std::optional<uint64_t> id;
	} cases[] = {
		{"0", 0},
		{"42", 42},
		{"007", 7},
		{"18446744073709551615", UINT64_MAX},
		{"18446744073709551616", std::nullopt},
		{"000000000000000000001", std::nullopt},
		{"", std::nullopt},
		{"-1", std::nullopt},
		{"+1", std::nullopt},
		{" 1", std::nullopt},
		{"1x", std::nullopt},
	};
	for (const Case& c : cases)
		EXPECT_EQ(parseDecimalId(c.text), c.id) << c.text;
}

TEST(HttpRequest, SessionIdFromCookieHeader)
{
	// A cookie that is present but unreadable gives 0, while an absent one gives kNoSessionCookie.
	// The largest 64-bit id gives kNoSessionCookie as well, so it cannot be told from a missing
	// cookie. The name must match in full at the start of a cookie, not inside another name or
	// value.
	struct Case {
		std::string header;
		uint64_t id;
	} cases[] = {
		{"a=1; OVKSESSION=123; b=2", 123},
		{"OVKSESSION=123", 123},
		{"x=1;OVKSESSION=77", 77},
		{"a=1, OVKSESSION=5", 5},
		{"a=1; OVKSESSION=", 0},
		{"OVKSESSION=12x", 0},
		{"OVKSESSION=-1", 0},
		{"OVKSESSION=99999999999999999999999", 0},
		{"OVKSESSION=18446744073709551615", kNoSessionCookie},
		{"XOVKSESSION=123", kNoSessionCookie},
		{"XOVKSESSION=1; OVKSESSION=2", 2},
		{"a=OVKSESSION=5", kNoSessionCookie},
		{"", kNoSessionCookie},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sessionIdFromCookieHeader(c.header), c.id) << c.header;
}

TEST(HttpRequest, BasePath)
{
	// The base is the first path segment, and the query is cut off first: "/a?b/c" gives "a"
	// although a slash follows later.
	struct Case {
		std::string path, base;
	} cases[] = {
		{"/memberhub/app?x=1", "memberhub"},
		{"/", ""},
		{"", ""},
		{"/app", "app"},
		{"/a?b/c", "a"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(basePathOf(c.path), c.base) << c.path;
}

TEST(HttpRequest, CookieText)
{
	// An empty id produces a cookie that expires at once. Semicolons, commas and line breaks are
	// dropped from the path, so its remaining text cannot start another attribute or header line.
	struct Case {
		std::string id, path, text;
	} cases[] = {
		{"42", "/memberhub", "OVKSESSION=42; Path=/memberhub; Version=1"},
		{"", "/", "OVKSESSION=; Path=/; Version=1; Max-Age=0; Expires=0; "},
		{"1", "/a;b,c\r\nSet-Cookie: x", "OVKSESSION=1; Path=/abcSet-Cookie: x; Version=1"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sessionCookieText(c.id, c.path), c.text) << c.path;
}

TEST(HttpRequest, PostBodyIsReadOnceAndWithinTheLimit)
{
	Request host;
	host.setMethod("POST");
	host.setBody("<m/>");
	Reference<HttpServletRequest> request = new HttpServletRequest(host);
	EXPECT_EQ(request->getPostString(), "<m/>");
	// A second call must return the same text, not an empty one.
	EXPECT_EQ(request->getPostString(), "<m/>");
	EXPECT_FALSE(request->postTooLong());

	Request big;
	big.setMethod("POST");
	// One byte over the limit is the smallest body that must be cut and flagged.
	big.setBody(std::string(HttpServletRequest::kMaxPostBytes + 1, 'x'));
	Reference<HttpServletRequest> tooLong = new HttpServletRequest(big);
	EXPECT_EQ(tooLong->getPostString().size(), HttpServletRequest::kMaxPostBytes);
	EXPECT_TRUE(tooLong->postTooLong());
}

}  // namespace
}  // namespace ovk
