#include "platform/bedrock/percent.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace std::string_literals;

// A URL path keeps '+' (webhost's request paths); a query or form value reads
// it as a blank (webhost's query parameters and the toolkit's form values).
TEST(PercentDecodeTest, PathsKeepPlusQueriesReadItAsABlank)
{
	struct Case {
		const char* in;
		std::string path;
		std::string query;
	};
	const Case cases[] = {
		{"", "", ""},
		{"a+b%41", "a+bA", "a bA"},
		{"%2B", "+", "+"},
		{"%2b%7E", "+~", "+~"},
		{"100%", "100%", "100%"},
		{"%4", "%4", "%4"},
		{"%zz1", "%zz1", "%zz1"},
		{"%4g%41", "%4gA", "%4gA"},
		{"%%41", "%A", "%A"},
		{"%+41", "%+41", "% 41"},
		{"%00x", "\0x"s, "\0x"s},
		{"%ff", "\xff", "\xff"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(percentDecode(c.in, false), c.path);
		EXPECT_EQ(percentDecode(c.in, true), c.query);
	}
}

}  // namespace
}  // namespace zt
