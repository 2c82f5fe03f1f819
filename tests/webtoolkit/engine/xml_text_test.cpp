/*
 * These tests cover the writing of XML text: which characters are escaped or replaced, and how a
 * node's attributes, value and children are laid out. Results are compared with exact strings, and
 * whole messages also go through xmllint, so the first test makes sure that xmllint accepts and
 * refuses the right documents.
 */
#include "webtoolkit/engine/page_services.h"
#include "webtoolkit/engine/server_message.h"
#include "webtoolkit/engine/xml_text.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// The checker the other tests lean on finds what it should.
TEST(XmlCheck, RefusesBrokenAndInvalidDocuments)
{
	// The head and title are there because XHTML requires them; the body alone then decides
	// whether the page is valid.
	auto withBody = [](const std::string& body) {
		return std::string(kXhtmlDoctype) + "<html xmlns=\"" + kXhtmlNamespace +
			"\"><head><title>t</title></head><body>" + body + "</body></html>";
	};
	struct Case {
		const char* name;
		std::string text;
		bool valid;
		bool accepted;
	};
	const Case cases[] = {
		{"well-formed", "<a><b/></a>", false, true},
		{"unclosed", "<a><b></a>", false, false},
		{"valid page", withBody("<div>x</div>"), true, true},
		{"unknown element, form only", withBody("<bogus/>"), false, true},
		{"unknown element, validated", withBody("<bogus/>"), true, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(test::xmllintErrors(c.text, c.valid).empty(), c.accepted) << c.name;
}

TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotCarry)
{
	// The UTF-8 form of U+FFFD, the replacement character.
	const std::string replacement = "\xef\xbf\xbd";
	struct Case {
		const char* name;
		std::string in;
		std::string out;
	};
	// Bad UTF-8 is replaced byte by byte: the cut sequence e2 82 gives two replacements, the
	// surrogate ed a0 80 three. The NUL case passes its length, since a plain C string would end
	// at the NUL. The control case is joined from two literals, because "\x01b" would read as one
	// hex escape.
	const Case cases[] = {
		{"markup", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
		{"line ends and tab stay", "a\tb\nc\rd", "a\tb\nc\rd"},
		{"control", std::string("a\x01") + "b", "a" + replacement + "b"},
		{"nul", std::string("a\0b", 3), "a" + replacement + "b"},
		{"utf-8 stays", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
			"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
		{"lone continuation byte", "a\x80z", "a" + replacement + "z"},
		{"cut sequence at the end", "a\xe2\x82", "a" + replacement + replacement},
		{"overlong form", "\xc0\xaf", replacement + replacement},
		{"surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.out, escapeXml(c.in)) << c.name;
		// The same input goes through the window title and through a node's value, and the message
		// must stay well-formed with both.
		Reference<ServerMessage> message = new ServerMessage();
		windowupdate::renderWindowTitle(message.get(), c.in);
		XMLNode* text = appendElement(message->getDocNode().get(), "text");
		text->setValue(c.in);
		EXPECT_EQ("", test::xmllintErrors(message->render())) << c.name;
	}
}

TEST(XmlText, NamelessNodeWritesOnlyItsContent)
{
	Reference<XMLNode> root = new XMLNode("a");
	root->setAttr("z", "1");
	root->setAttr("b", "2");
	root->setValue("v");
	appendElement(root.get(), "c");
	appendText(root.get(), "t");
	// Attributes come out sorted by name, whatever order they were set in. The node's value
	// precedes its children, while text added with appendText() keeps its place after <c />.
	EXPECT_EQ("<a b=\"2\" z=\"1\">v<c />t</a>", renderXml(*root));
	EXPECT_EQ("<a b=\"2\" z=\"1\">v<c />t</a>", renderXml(*root, false));
	Reference<XMLNode> raw = new XMLNode("r");
	raw->setValue("&<");
	// With false the value is written as it stands, even when the result is no longer well-formed.
	EXPECT_EQ("<r>&<</r>", renderXml(*raw, false));
}

}  // namespace
}  // namespace ovk
