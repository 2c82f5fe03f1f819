// Form decoding, placeholders, splitting, dumps and MD5.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "webtoolkit/core/text_utils.h"

namespace ovk {
namespace {

// fixString rewrites its argument in place. A percent sign that does not start a valid escape is
// kept as text, and decoding goes on behind it.
TEST(FixStringTest, DecodesPlusAndValidEscapesAndKeepsTheRest)
{
	// In "%4g%41" the first escape is invalid and stays, yet the second becomes "A". The "%00x"
	// case gives its length explicitly, since a plain literal would end at the zero byte.
	struct Case {
		const char* in;
		std::string out;
	} cases[] = {
		{"a+b%41%4", "a bA%4"}, {"%2B", "+"}, {"", ""}, {"100%", "100%"}, {"%zz1", "%zz1"},
		{"%4g%41", "%4gA"}, {"%00x", std::string("\0x", 2)}, {"%%41", "%A"}, {"50%+off", "50% off"},
	};
	for (const Case& c : cases) {
		std::string text = c.in;
		fixString(text);
		EXPECT_EQ(text, c.out) << c.in;
	}
}

TEST(ReplaceValsTest, PlaceholdersAndTheirEdges)
{
	// A replaced value is scanned again, so "[%name%]" becomes "[Joe]". In "%x%name%" the name x
	// is unknown, so its first sign stays as text and the second one can open the next
	// placeholder. A placeholder cut off by the end of the text is still replaced.
	std::map<std::string, std::string> values = {{"name", "Joe"}, {"nested", "[%name%]"}};
	struct Case {
		const char* in;
		const char* out;
	} cases[] = {
		{"Hi %name%!", "Hi Joe!"}, {"100%% sure", "100%% sure"}, {"%x%name%", "%xJoe"},
		{"%nested%", "[Joe]"}, {"%name", "Joe"}, {"%unknown%", "%unknown%"},
	};
	for (const Case& c : cases) {
		std::string text = c.in;
		replaceVals(text, values, '%');
		EXPECT_EQ(text, c.out) << c.in;
	}
	std::string untouched = "%name%";
	replaceVals(untouched, {}, '%');
	EXPECT_EQ(untouched, "%name%");
}

TEST(ReplaceValsTest, SelfNamingValuesStopAtTheBound)
{
	// Each expansion puts the placeholder back twice: unbounded, the text
	// would double for ever.
	std::map<std::string, std::string> values = {{"x", "%x%%x%"}};
	std::string text = "%x%";
	replaceVals(text, values, '%');
	// Only the size is checked, which leaves open the exact text at which the expansion stops.
	EXPECT_LE(text.size(), kMaxExpandedSize);
}

TEST(ExplodeTest, PiecesBetweenSeparators)
{
	// Empty pieces are dropped, so "a, b, , c, " gives three and ";;" none. With an empty
	// separator, a text that is not empty comes back as one piece.
	struct Case {
		const char* separator;
		const char* text;
		std::vector<std::string> pieces;
	} cases[] = {
		{", ", "a, b, , c, ", {"a", "b", "c"}}, {";", ";;", {}}, {";", "abc", {"abc"}}, {"", "abc", {"abc"}},
		{"", "", {}}, {";", "", {}}, {" ", "1px  2px", {"1px", "2px"}},
	};
	for (const Case& c : cases) {
		// The leftover entry must be gone afterwards: explode replaces the vector's content and
		// does not append.
		std::vector<std::string> pieces = {"stale"};
		explode(c.separator, c.text, pieces);
		EXPECT_EQ(pieces, c.pieces) << c.text;
	}
	EXPECT_EQ(implode("-", {1, 2, 3}), "1-2-3");
	EXPECT_EQ(implode("-", {}), "");
	EXPECT_EQ(replaceChar('a', 'o', "banana"), "bonono");
}

// The third argument is the number of bytes on a line. With the last one true, a line break opens
// the dump and ends each line, so even zero bytes give "\n". Each byte is followed by a space.
TEST(HexDumpTest, LinesOfBytes)
{
	const unsigned char two[] = {0x01, 0xab};
	const unsigned char three[] = {0x00, 0x10, 0xff};
	EXPECT_EQ(hexDump(two, 2, 16, true), "\n01 ab \n");
	EXPECT_EQ(hexDump(two, 2, 16, false), "01 ab ");
	EXPECT_EQ(hexDump(three, 3, 1, true), "\n00 \n10 \nff \n");
	EXPECT_EQ(hexDump(three, 3, 2, true), "\n00 10 \nff \n");
	EXPECT_EQ(hexDump(three, 0, 2, true), "\n");
}

// Computes the expected digest with OpenSSL as lower-case hex, to have a second implementation to
// compare with.
std::string opensslMd5(const std::string& text)
{
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int length = 0;
	EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
	std::string hex;
	// Room for two hex digits and the terminating zero.
	char byte[3];
	for (unsigned i = 0; i < length; ++i) {
		snprintf(byte, sizeof byte, "%02x", digest[i]);
		hex += byte;
	}
	return hex;
}

TEST(Md5Test, AgreesWithOpenSslOnEveryTailLength)
{
	// Lengths around the one- and two-block padding edges (55, 56, 63, 64).
	std::string text;
	for (int length = 0; length <= 200; ++length) {
		EXPECT_EQ(md5(text), opensslMd5(text)) << "length " << length;
		// The text grows by one byte after each check, so its size equals length. Every seventh
		// byte gets 128 added, which tests bytes above 0x7f; the largest is 'a' + 25 + 128 = 250
		// and still fits.
		text += static_cast<char>('a' + length % 26 + (length % 7 == 0 ? 128 : 0));
	}
	EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(md5("abc", true), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(TimeStampTest, UtcStampInTheGivenFormat)
{
	EXPECT_EQ(getCurrentTimeAsString("%Y").size(), 4u);
	// The format has no fields and would expand to 200 characters, so the result must be held to
	// at most 99; a shorter or empty one passes too.
	EXPECT_LE(getCurrentTimeAsString(std::string(200, 'x')).size(), 99u);
}

} // namespace
} // namespace ovk
