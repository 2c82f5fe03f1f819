// The generator against the standard library's, secure bytes from a source
// the test makes, and identifier texts.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/support/test_root.h"
#include "webtoolkit/core/random.h"

namespace ovk {
namespace {

using wardex::test::TestRoot;

TEST(Mt19937Test, MatchesTheStandardGeneratorOverSeveralTwists)
{
	for (uint32_t seed : {5489u, 1u, 0xdeadbeefu}) {
		Mt19937 ours(seed);
		std::mt19937 theirs(seed);
		// These 1879 draws run past the 624-word state three times, so the step that refills it is
		// tested as well as the seeding.
		for (int i = 0; i < 3 * Mt19937::kWords + 7; ++i)
			ASSERT_EQ(ours.next(), theirs()) << "seed " << seed << " output " << i;
	}
}

TEST(Mt19937Test, AStateSetFromWordsRunsLikeTheStandardOneLoadedWithThem)
{
	uint32_t words[Mt19937::kWords];
	std::ostringstream text;
	for (int i = 0; i < Mt19937::kWords; ++i) {
		words[i] = static_cast<uint32_t>(i * 2654435761u);
		text << words[i] << ' ';
	}
	// The standard text form of a fresh state: the 624 words, then the
	// position, which is the end so the next draw twists.
	text << Mt19937::kWords;
	std::mt19937 theirs;
	std::istringstream in(text.str());
	in >> theirs;
	Mt19937 ours;
	// setState must also move the position to the end; otherwise the first draws would come from
	// the loaded words without a twist.
	ours.setState(words);
	for (int i = 0; i < 2000; ++i)
		ASSERT_EQ(ours.next(), theirs()) << i;
}

class SecureRandomTest : public ::testing::Test {
protected:
	// The source is shared by the whole process, so it is set back even after a failed test,
	// before a later one reads from a temporary path.
	void TearDown() override { setSecureRandomSource("/dev/urandom"); }
};

TEST_F(SecureRandomTest, ReadsTheWholeBufferFromTheDevice)
{
	unsigned char buffer[64] = {};
	EXPECT_EQ(getSecureRandom(buffer, sizeof buffer), 64);
}

TEST_F(SecureRandomTest, AMissingDeviceFailsAndIsTriedAgainLater)
{
	TestRoot root;
	std::string path = root.path() + "/random";
	setSecureRandomSource(path);
	unsigned char buffer[8] = {};
	EXPECT_EQ(getSecureRandom(buffer, sizeof buffer), -1);
	// The temporary stream is closed at the end of this statement, so the bytes are in the file
	// before the next read. The path is not set again: the earlier failure must not be remembered.
	std::ofstream(path) << "0123456789";
	EXPECT_EQ(getSecureRandom(buffer, sizeof buffer), 8);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "01234567");
}

TEST_F(SecureRandomTest, ASourceThatCannotDeliverFailsInsteadOfLoopingForEver)
{
	TestRoot root;
	std::string path = root.path() + "/short";
	// Three bytes cannot fill 16; running out is a failure, not a short count.
	std::ofstream(path) << "abc";
	setSecureRandomSource(path);
	unsigned char buffer[16] = {};
	EXPECT_EQ(getSecureRandom(buffer, sizeof buffer), -1);
}

TEST(RandomStringTest, OnlyTheThirtyTwoAllowedCharacters)
{
	// The digits and lower-case letters without 0, 1, l and o: 8 + 24 = 32.
	const std::string allowed = "23456789abcdefghijkmnpqrstuvwxyz";
	ASSERT_EQ(allowed.size(), 32u);
	std::string text = getRndString(500);
	ASSERT_EQ(text.size(), 500u);
	for (char c : text)
		EXPECT_NE(allowed.find(c), std::string::npos) << c;
	EXPECT_EQ(getRndString(0), "");
}

} // namespace
} // namespace ovk
