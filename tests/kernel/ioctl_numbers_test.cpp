// The modules' ioctl numbers are the target's encodings (MIPS: 13 size bits,
// "read" = 2, "none" = 1), not the host's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/kernel/modules/ioctl_numbers.h"

namespace {

TEST(IoctlNumbers, EqualTheTargetsEncodings)
{
	const std::map<std::string, unsigned> expected = {
		{"WDIOC_GETSUPPORT", 0x40285700},
		{"WDIOC_KEEPALIVE", 0x40045705},
		{"WDIOC_GETTIMEOUT", 0x40045707},
		{"SOC_WDT_GETRESETCAUSE", 0x20005201},
		{"TOUCHADC_CONVERT", 0x40107801},
		{"TOUCHADC_CONVERT_POWERED", 0x40107802},
	};
	size_t seen = 0;
	for (const ioctl_number* n = ioctl_numbers; n->name; n++, seen++)
		EXPECT_EQ(n->value, expected.at(n->name)) << n->name;
	EXPECT_EQ(seen, expected.size());
}

}  // namespace
