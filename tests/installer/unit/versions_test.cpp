#include "installer/versions.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

TEST(FormatVersion, ReadsEveryKindAndNumber)
{
	struct Case {
		PackageVersion version;
		const char* text;
	} cases[] = {
		{0x062E6609, "6.46.9"},
		{0x03166600, "3.22"},
		{0x07016204, "7.1beta4"},
		{0x02096307, "2.9rc7"},
		{0x02096308, "2.9rc8"},
		{0x01026100, "1.2alpha"},
		{0x01026103, "1.2alpha3"},
		{0x07006300, "7.0rc"},
		{0x01020300, "1.2"},  // a kind without a name shows no word
		{0x01020305, "1.25"},
		{0, "0.0"},
		{0xFFFFFFFF, "255.255255"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(formatVersion(c.version), c.text) << std::hex << c.version;
}

}  // namespace
}  // namespace installer
