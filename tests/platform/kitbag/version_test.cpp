/*
 * Pins the packed 32-bit form of a version by converting it to text and back and comparing with
 * values written by hand. One table is walked in both directions; separate cases cover what works
 * in a single direction, such as odd kind bytes that can be printed and spellings that come back
 * shorter.
 */
#include "platform/kitbag/version.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace std::string_literals;

// Packed values written out by hand: major, minor, kind byte, number.
struct RoundTrip {
	const char* text;
	uint32_t version;
};
// The kind byte is an ASCII letter: 'a' for alpha, 'b' for beta, 'c' for rc, 'f' for final. So
// 6.41rc1 is 0x06, 0x29 (41), 0x63, 0x01.
const RoundTrip kRoundTrips[] = {
	{"6.41", 0x06296600},
	{"6.41.2", 0x06296602},
	{"6.41beta3", 0x06296203},
	{"6.41rc1", 0x06296301},
	{"6.41alpha2", 0x06296102},
	{"0.0", 0x00006600},
	{"0.0.1", 0x00006601},
	{"7.0beta0", 0x07006200},
	{"7.0rc255", 0x070063ff},
	{"255.255.255", 0xffff66ff},
	{"255.255alpha255", 0xffff61ff},
	{"10.3", 0x0a036600},
};

TEST(VersionTest, RoundTripsEveryKind)
{
	for (const RoundTrip& c : kRoundTrips) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(version2string(c.version), c.text);
		EXPECT_EQ(string2version(c.text), c.version);
	}
}

TEST(VersionTest, MakeVersionPacksTheFields)
{
	EXPECT_EQ(makeVersion(6, 41, ReleaseKind::Beta, 3), 0x06296203u);
	EXPECT_EQ(makeVersion(255, 255, ReleaseKind::Final, 255), 0xffff66ffu);
	static_assert(makeVersion(1, 2, ReleaseKind::Candidate, 4) == 0x01026304u);
}

TEST(VersionTest, PrintsUnknownKindsAsFinal)
{
	struct Case {
		uint32_t version;
		const char* text;
	};
	const Case cases[] = {
		{0x07000066, "7.0.102"},  // kind byte 0
		{0x07000000, "7.0"},
		{0x01027a05, "1.2.5"},  // 'z'
		{0x01024605, "1.2.5"},  // 'F': kinds are lowercase only
		{0x0102ff00, "1.2"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(version2string(c.version), c.text);
	}
}

TEST(VersionTest, ReadsAZeroFinalNumberAsTheShortForm)
{
	EXPECT_EQ(string2version("6.41.0"), 0x06296600u);
	// Leading zeros pass in a field of up to three digits; the four-digit 0006 is among the
	// refused texts below.
	EXPECT_EQ(string2version("06.041"), 0x06296600u);
}

TEST(VersionTest, RefusesMalformedText)
{
	// The s suffix on the entry with \0 keeps the NUL in the string; without it the text would
	// read as the valid 6.41beta3.
	const std::string cases[] = {
		"",
		"6",
		"6.",
		".41",
		"6..41",
		"6.41.",
		"6.41beta",
		"6.41rc",
		"6.41alpha",
		"6.41gamma1",
		"6.41 beta3",
		"256.1",
		"6.256",
		"6.41.256",
		"6.41beta256",
		"6.41.2.1",
		"-6.41",
		"+6.41",
		" 6.41",
		"6.41 ",
		"6.41b3",
		"6.41final",
		"6.41final1",
		"6.41.2a",
		"6.41Beta3",
		"6.41RC1",
		"v6.41",
		"0006.41",
		"6.41.0002",
		"6.41beta3\0"s,
		"6.41beta-1",
		"6.41beta+1",
		"6.41.+1",
		"6,41",
		"6.41\n",
	};
	for (const std::string& text : cases) {
		SCOPED_TRACE(text);
		// 0 cannot be mistaken for a version, since even 0.0 carries its kind byte and packs to
		// 0x00006600.
		EXPECT_EQ(string2version(text), 0u);
	}
}

}  // namespace
}  // namespace zt
