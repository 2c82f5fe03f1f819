// Header fields of requests and responses, the request body and the
// response's buffered output.
#include <gtest/gtest.h>

#include <string>

#include "platform/webhost/request.h"
#include "platform/webhost/response.h"

namespace {

// Drives Headers, Request and Response directly, with no server or socket in between. The tables
// give one input and its expected outcome per row, and each row gets a fresh object so that no
// earlier field can affect it. The other tests call one object several times, because what they
// check is carried from call to call: replaced fields, the read position in a body, the output
// buffer.
TEST(Headers, RefusesWhatWouldBreakTheHeaderBlock)
{
	struct Case {
		std::string name;
		std::string value;
		bool added;
	};
	// The NUL row passes its length, 8, because a bare literal would end at the NUL and leave
	// "nul", a value that may be added.
	const Case cases[] = {
		{"X-Ok", "plain value", true},
		{"X-Ok", "", true},
		{"X-Ok", "tab\tinside", true},
		{"X-Bad", "a\r\nSet-Cookie: forged=1", false},
		{"X-Bad", "line\nfeed", false},
		{"X-Bad", "carriage\rreturn", false},
		{"X-Bad", std::string("nul\0byte", 8), false},
		{"", "value", false},
		{"Bad Name", "value", false},
		{"Bad:Name", "value", false},
		{"Bad\r\nName", "value", false},
	};
	for (const Case& c : cases) {
		Headers headers;
		EXPECT_EQ(headers.addHeader(c.name, c.value, false), c.added) << c.name;
		EXPECT_EQ(headers.headerFields().size(), c.added ? 1u : 0u) << c.name;
	}
}

TEST(Headers, LooksUpWithoutCaseAndReplacesWhenAsked)
{
	Headers headers;
	headers.addHeader("Set-Cookie", "a=1", false);
	headers.addHeader("set-cookie", "b=2", false);
	std::string value;
	ASSERT_TRUE(headers.getHeader("SET-COOKIE", &value));
	EXPECT_EQ(value, "a=1");
	EXPECT_EQ(headers.headerFields().size(), 2u);
	// Replacing drops every field of that name whatever its case, so the two above become one.
	headers.addHeader("Set-Cookie", "c=3", true);
	ASSERT_EQ(headers.headerFields().size(), 1u);
	EXPECT_EQ(headers.headerFields()[0].second, "c=3");
	EXPECT_FALSE(headers.getHeader("Cookie", &value));
}

TEST(Headers, TimesAreWrittenAsHttpDates)
{
	struct Case {
		int seconds;
		const char* text;
	};
	// The middle row is 9075 days of 86400 seconds, 784080000, with 31777 left over: 8 hours, 49
	// minutes and 37 seconds.
	const Case cases[] = {
		{0, "Thu, 01 Jan 1970 00:00:00 GMT"},
		{784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
		{1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
	};
	for (const Case& c : cases) {
		Headers headers;
		ASSERT_TRUE(headers.addHeader("Last-Modified", c.seconds, false));
		EXPECT_EQ(headers.headerFields()[0].second, c.text);
	}
}

TEST(Request, BodyIsReadInBoundedPieces)
{
	Request request;
	request.setBody("abcdefgh");
	std::string out;
	// readPostData appends to out and returns true once nothing is left: 8 bytes in threes give
	// false, false, true.
	EXPECT_FALSE(request.readPostData(out, 3));
	EXPECT_EQ(out, "abc");
	EXPECT_FALSE(request.readPostData(out, 3));
	EXPECT_EQ(out, "abcdef");
	EXPECT_TRUE(request.readPostData(out, 3));
	EXPECT_EQ(out, "abcdefgh");
	EXPECT_TRUE(request.readPostData(out, 3));
	EXPECT_EQ(out, "abcdefgh");

	Request dropped;
	dropped.setBody("abc");
	dropped.trashPostData();
	std::string none;
	EXPECT_TRUE(dropped.readPostData(none, 10));
	EXPECT_EQ(none, "");
}

TEST(Request, MethodCodes)
{
	struct Case {
		const char* name;
		int code;
	};
	const Case cases[] = {{"GET", 1}, {"HEAD", 2}, {"POST", 3}, {"PUT", 0}, {"get", 0}};
	for (const Case& c : cases) {
		Request request;
		request.setMethod(c.name);
		EXPECT_EQ(request.getMethod(), c.code) << c.name;
	}
}

TEST(Request, RelativePathIsThereOnlyBelowThePrefix)
{
	Request request;
	std::string relative = "unchanged";
	// A failed lookup leaves the string alone, so a caller can preset its own default.
	EXPECT_FALSE(request.getRelativePath(&relative));
	EXPECT_EQ(relative, "unchanged");
	request.setRelativePath("/x");
	EXPECT_TRUE(request.getRelativePath(&relative));
	EXPECT_EQ(relative, "/x");
}

TEST(Response, BufferedOutputRestartsWhenAsked)
{
	Response response;
	EXPECT_FALSE(response.hasContent());
	response.getBufferedOutput(false);
	EXPECT_FALSE(response.hasContent());
	response.getBufferedOutput(false) << "one";
	response.getBufferedOutput(false) << "two";
	EXPECT_EQ(response.body(), "onetwo");
	// Passing true discards what was written before; sendError below likewise replaces the body,
	// and ends its text with a newline.
	response.getBufferedOutput(true) << "three";
	EXPECT_EQ(response.body(), "three");
	response.sendError(503, "busy");
	EXPECT_EQ(response.status(), 503);
	EXPECT_EQ(response.body(), "busy\n");
}

}  // namespace
