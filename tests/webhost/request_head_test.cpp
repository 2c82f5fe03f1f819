// The first request head on a connection, judged from the bytes sent so far:
// where it ends, and whether its Content-Length is one the server reads.
#include "platform/webhost/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hands readRequestHead byte strings as they might have arrived so far and checks what it reports:
// whether the head is whole, how many bytes it takes up, and the status of a refusal. Unreadable
// lengths and blanks before a colon give 400, and a length above 64 bits gives 413. A folded field
// that is not a length, or a line without a colon, passes.
TEST(RequestHeadTest, FindsTheEndOfTheHeadAndRefusesALengthThatIsNoPlainNumber)
{
	struct Case {
		const char* name;
		std::string bytes;
		bool whole;
		size_t headBytes;  // when whole
		int status;        // 0: no refusal
	};
	// These 27 bytes have no closing empty line, so each row that uses them decides where the head
	// ends.
	const std::string post = "POST /a HTTP/1.1\r\nHost: h\r\n";
	// headBytes runs through the empty line and no further: "Content-Length: 5" is 17 bytes and
	// two line ends add 4, hence post.size() + 21 with hello left out. Empty lines ahead of the
	// request do count: 3 + 18 = 21. In the last row the head ends right after post, so the bad
	// length is body and goes unjudged.
	const Case cases[] = {
		{"half a head", post + "Content-Length: +5", false, 0, 0},
		{"no empty line yet", post + "Content-Length: +5\r\n", false, 0, 0},
		{"a plain length, body behind", post + "Content-Length: 5\r\n\r\nhello", true, post.size() + 21, 0},
		{"no length", "GET / HTTP/1.1\r\n\r\n", true, 18, 0},
		{"bare line feeds", "GET / HTTP/1.1\nContent-Length: 0\n\n", true, 34, 0},
		{"empty lines before the request", "\r\n\nGET / HTTP/1.0\r\n\r\n", true, 21, 0},
		{"blanks before the number", post + "Content-Length: \t 05\r\n\r\n", true, post.size() + 24, 0},
		{"the largest number", post + "Content-Length: 18446744073709551615\r\n\r\n", true, post.size() + 40, 0},
		{"equal lengths", post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", true, post.size() + 40, 0},
		{"a sign", post + "Content-Length: +5\r\n\r\n", true, post.size() + 22, 400},
		{"a list", post + "content-length: 5, 5\r\n\r\n", true, post.size() + 24, 400},
		{"hexadecimal", post + "CONTENT-LENGTH: 0x5\r\n\r\n", true, post.size() + 23, 400},
		{"a blank after", post + "Content-Length: 5 \r\n\r\n", true, post.size() + 22, 400},
		{"a tab inside", post + "Content-Length: 5\t4\r\n\r\n", true, post.size() + 23, 400},
		{"a carriage return inside", post + "Content-Length: 5\r4\r\n\r\n", true, post.size() + 23, 400},
		{"empty", post + "Content-Length:\r\n\r\n", true, post.size() + 19, 400},
		{"the second of two", post + "Content-Length: 5\r\nContent-Length: -5\r\n\r\n", true, post.size() + 41, 400},
		{"a blank before the colon", post + "Content-Length : 5\r\n\r\n", true, post.size() + 22, 400},
		{"a blank before another colon", post + "X-Other\t: 5\r\n\r\n", true, post.size() + 15, 400},
		{"a length folded", post + "Content-Length: 5\r\n\t5\r\n\r\n", true, post.size() + 25, 400},
		{"another field folded", post + "X-Other: a\r\n b\r\n\r\n", true, post.size() + 18, 0},
		{"above 64 bits", post + "Content-Length: 18446744073709551616\r\n\r\n", true, post.size() + 40, 413},
		{"a field without colon", post + "Content-Length\r\n\r\n", true, post.size() + 18, 0},
		{"a length in the body", post + "\r\nContent-Length: +5\r\n\r\n", true, post.size() + 2, 0},
	};
	for (const Case& c : cases) {
		HeadReading head = readRequestHead(c.bytes);
		EXPECT_EQ(head.whole, c.whole) << c.name;
		// An unfinished head has no end or verdict to compare, even when a bad length is already
		// in view.
		if (!head.whole)
			continue;
		EXPECT_EQ(head.bytes, c.headBytes) << c.name;
		EXPECT_EQ(head.fault ? head.fault->status : 0, c.status)
			<< c.name << ": " << (head.fault ? head.fault->reason : "");
	}
}

TEST(RequestHeadTest, KnowsAHeadRequestWhoseRefusalHasNoBody)
{
	// The method must be exactly HEAD; neither a path nor a longer word that contains it counts.
	EXPECT_TRUE(readRequestHead("HEAD / HTTP/1.1\r\nContent-Length: x\r\n\r\n").isHead);
	EXPECT_FALSE(readRequestHead("GET /HEAD HTTP/1.1\r\n\r\n").isHead);
	EXPECT_FALSE(readRequestHead("HEADER / HTTP/1.1\r\n\r\n").isHead);
}

}  // namespace
