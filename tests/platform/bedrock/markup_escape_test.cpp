#include "platform/bedrock/markup_escape.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace std::string_literals;

// The toolkit's pages keep every reply readable XML; the kid-control page
// also writes backslashes as references and leaves the bytes of a name alone.
TEST(MarkupEscapeTest, ToolkitAndKidPageRules)
{
	const MarkupEscaping kToolkit{};
	const MarkupEscaping kKidPage{.backslash = true, .replaceUnreadable = false};
	struct Case {
		std::string in;
		std::string toolkit;
		std::string kidPage;
	};
	const Case cases[] = {
		{"", "", ""},
		{"plain Jürgen", "plain Jürgen", "plain Jürgen"},
		{"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "a&lt;b&gt;&amp;&quot;c&#39;"},
		{"back\\slash", "back\\slash", "back&#92;slash"},
		{"tab\tline\r\n", "tab\tline\r\n", "tab\tline\r\n"},
		{"bell\x07", "bell\xef\xbf\xbd", "bell\x07"},
		{"nul\0x"s, "nul\xef\xbf\xbdx", "nul\0x"s},
		{"bad\xff<", "bad\xef\xbf\xbd&lt;", "bad\xff&lt;"},
		{"cut\xc3", "cut\xef\xbf\xbd", "cut\xc3"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(escapeMarkup(c.in, kToolkit), c.toolkit);
		EXPECT_EQ(escapeMarkup(c.in, kKidPage), c.kidPage);
	}
}

}  // namespace
}  // namespace zt
