/*
 * Pins down the text form of a packed package version from both sides: one table goes from number
 * to text, the other from text to number and back. From the top byte down a version holds major,
 * minor, kind and number, so 0x062E6609 splits into 6, 46, 0x66 and 9 and reads 6.46.9. The
 * formatting table also has values the parsing table leaves out, such as unnamed kinds.
 */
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

TEST(ParseVersion, ReadsWhatFormatVersionWrites)
{
	struct Case {
		const char* text;
		bool valid;
		PackageVersion version;
	} cases[] = {
		{"1.0", true, 0x01006600},
		{"3.22", true, 0x03166600},
		{"2.3.1", true, 0x02036601},
		{"6.46.9", true, 0x062E6609},
		{"7.1beta4", true, 0x07016204},
		{"1.2alpha", true, 0x01026100},
		{"2.9rc7", true, 0x02096307},
		{"255.255.255", true, 0xFFFF66FF},
		{"1", false, 0},
		{"1.", false, 0},
		{".1", false, 0},
		{"1.0.", false, 0},
		{"1.256", false, 0},
		{"1.0gamma2", false, 0},
		{"1.0rc2x", false, 0},
		{"1.0.1.2", false, 0},
		{"0x01006600", false, 0},
		{"", false, 0},
	};
	for (const Case& c : cases) {
		PackageVersion version = 0;
		EXPECT_EQ(parseVersion(c.text, version), c.valid) << c.text;
		if (c.valid) {
			EXPECT_EQ(version, c.version) << c.text;
			// Writing the value back must give the same text, so a zero number stays out:
			// 0x01006600 is 1.0, not 1.0.0.
			EXPECT_EQ(formatVersion(version), c.text);
		}
	}
}

}  // namespace
}  // namespace installer
