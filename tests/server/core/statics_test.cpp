// The server's process-wide tables: the id links of mirrored router handlers
// and the default font records.
#include "server/core/statics.h"

#include <gtest/gtest.h>

#include "server/link/handler_links.h"

namespace {

TEST(ServerStatics, LinkRowsOfAMirroredPath)
{
	auto rows = talLinksOf({20, 9});
	ASSERT_EQ(rows.size(), 6u);
	EXPECT_EQ(rows.front().idKey, 0xa8000072u);
	EXPECT_EQ(rows.front().innerKey, 0x08000005u);
	EXPECT_EQ(rows.back().idKey, 0x08000055u);
	EXPECT_EQ(talLinksOf({23, 1}).size(), 6u);
	EXPECT_EQ(talLinksOf({10, 1}).size(), 1u);
	EXPECT_EQ(talLinksOf({88, 1}).size(), 1u);
	EXPECT_EQ(talHandlerLinks.size(), 21u);
}

TEST(ServerStatics, FontRecordsAreSixtyBytesOfLogfont)
{
	std::string bytes = defaultFontSans11.bytes();
	ASSERT_EQ(bytes.size(), 60u);
	EXPECT_EQ(bytes[0], 11);
	// Little-endian weight: 400 is 0x0190, stored as 0x90 then 0x01. The uint8_t casts keep 0x90
	// from being sign-extended where char is signed.
	EXPECT_EQ(uint8_t(bytes[16]) | uint8_t(bytes[17]) << 8, 400);
	EXPECT_EQ(bytes[23], 1) << "character set";
	// The 32-byte face name fills the record from offset 28 to 60; reading it this way relies on a
	// zero byte ending it inside the field.
	EXPECT_EQ(std::string(bytes.data() + 28), "Bitstream Vera Sans");
	EXPECT_EQ(std::string(defaultFontMono9.bytes().data() + 28), "Bitstream Vera Sans Mono");
}

}  // namespace
