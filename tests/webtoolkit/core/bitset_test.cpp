// The bit set behind list selections: its marks, growth, clearing and cap.
#include <gtest/gtest.h>

#include "webtoolkit/core/bitset.h"

namespace ovk {
namespace {

// Bit 70 lies in the third 32-bit word, since 70 / 32 is 2, so three words are needed. They stay
// when bit 70 is cleared and go only with the last set bit.
TEST(BitSetTest, MarksFollowSettingAndClearing)
{
	BitSet bits;
	bits.setBit(5, true);
	bits.setBit(70, true);
	EXPECT_EQ(bits.getMinIndex(), 5);
	EXPECT_EQ(bits.getMaxIndex(), 70);
	EXPECT_EQ(bits.wordCount(), 3u);
	bits.setBit(70, false);
	EXPECT_EQ(bits.getMaxIndex(), 5) << "found by the downward scan";
	EXPECT_EQ(bits.wordCount(), 3u) << "clearing does not shrink";
	bits.setBit(5, false);
	EXPECT_TRUE(bits.isEmpty());
	EXPECT_EQ(bits.getMinIndex(), -1);
	EXPECT_EQ(bits.wordCount(), 0u) << "the last bit cleared drops the words";
}

// Bit 3 is in the first word and bits 40 and 41 in the second, so the first search crosses into
// another word and the next one stays within it.
TEST(BitSetTest, ClearingTheLowestSearchesUpward)
{
	BitSet bits;
	for (unsigned b : {3u, 40u, 41u})
		bits.setBit(b, true);
	bits.setBit(3, false);
	EXPECT_EQ(bits.getMinIndex(), 40);
	EXPECT_EQ(bits.getMaxIndex(), 41);
	bits.setBit(40, false);
	EXPECT_EQ(bits.getMinIndex(), 41);
}

TEST(BitSetTest, EdgeCases)
{
	// The steps run in order on a fresh set. Afterwards min and max must match, with -1 for an
	// empty set, and each bit listed in set must be on.
	struct Case {
		const char* what;
		std::vector<std::pair<unsigned, bool>> steps;
		int min, max;
		std::vector<unsigned> set;
	} cases[] = {
		{"clearing a bit never set", {{5, true}, {6, false}}, 5, 5, {5}},
		{"clearing beyond the words", {{5, true}, {900, false}}, 5, 5, {5}},
		{"the same bit twice", {{7, true}, {7, true}}, 7, 7, {7}},
		{"the cap itself", {{33554432, true}}, 33554432, 33554432, {33554432}},
		{"above the cap", {{33554433, true}}, -1, -1, {}},
		{"bit zero", {{0, true}, {31, true}, {32, true}}, 0, 32, {0, 31, 32}},
		{"clearing an inner bit keeps the marks", {{1, true}, {2, true}, {3, true}, {2, false}}, 1, 3, {1, 3}},
	};
	for (const Case& c : cases) {
		BitSet bits;
		for (auto [bit, value] : c.steps)
			bits.setBit(bit, value);
		EXPECT_EQ(bits.getMinIndex(), c.min) << c.what;
		EXPECT_EQ(bits.getMaxIndex(), c.max) << c.what;
		for (unsigned b : c.set)
			EXPECT_TRUE(bits.isSet(b)) << c.what << " bit " << b;
		// Both probes lie above the cap of 33554432 and beyond the words of every case, so they
		// must answer false without reading a word.
		EXPECT_FALSE(bits.isSet(33554433)) << c.what;
		EXPECT_FALSE(bits.isSet(4000000000u)) << c.what;
	}
}

TEST(BitSetTest, ResetEmpties)
{
	BitSet bits;
	bits.setBit(100, true);
	bits.reset();
	EXPECT_TRUE(bits.isEmpty());
	// The words are gone after the reset, so the question has to be answered from the size alone.
	EXPECT_FALSE(bits.isSet(100));
	EXPECT_EQ(bits.wordCount(), 0u);
}

} // namespace
} // namespace ovk
