/*
 * The tests check both directions of the XML tree: dumpXml() writing nodes as text, and XMLParser
 * building nodes from text. compact(), withText() and parsed() keep the cases short. Further tests
 * cover documents that fail to parse, the limit on nesting, and prepareXml(), which strips layout
 * whitespace from a text in place.
 */
#include "webtoolkit/engine/xml_tree.h"

#include "test_text.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// Empty layout strings put everything on one line; the defaults, used once below, indent by two
// spaces and break lines.
std::string compact(const XMLNode& node, bool escape) { return dumpXml(node, "", "", "", escape); }

Reference<XMLNode> withText(XMLNode* parent, const std::string& name, const std::string& text)
{
	Reference<XMLNode> child = new XMLNode(name);
	child->appendValue(text);
	if (parent)
		parent->addChild(child.get());
	return child;
}

// The tree is returned even when parsing failed, so a caller that cares has to pass ok. The
// returned reference keeps the root alive after the parser is gone.
Reference<XMLNode> parsed(const std::string& text, bool* ok = nullptr)
{
	Reference<XMLParser> parser = new XMLParser();
	bool result = parser->parse(text.data(), static_cast<int>(text.size()));
	if (ok)
		*ok = result;
	return parser->get();
}

TEST(XmlTree, AttributesRenderInNameOrder)
{
	Reference<XMLNode> n = new XMLNode("n");
	n->setAttr("z", "1");
	n->setAttr("b", "2");
	EXPECT_EQ(compact(*n, false), "<n b=\"2\" z=\"1\" />");
}

TEST(XmlTree, ValueComesBeforeChildren)
{
	Reference<XMLNode> n = new XMLNode("n");
	n->appendValue("v");
	withText(n.get(), "a", "");
	withText(n.get(), "b", "t");
	EXPECT_EQ(compact(*n, false), "<n>v<a /><b>t</b></n>");
	EXPECT_EQ(dumpXml(*n), "<n>\n  v\n  <a />\n  <b>\n    t\n  </b>\n</n>\n");
}

TEST(XmlTree, NamelessNodeWritesOnlyItsChildren)
{
	Reference<XMLNode> n = new XMLNode("");
	withText(n.get(), "a", "");
	withText(n.get(), "b", "");
	EXPECT_EQ(compact(*n, false), "<a /><b />");
}

TEST(XmlTree, EscapingOnlyWhenAsked)
{
	Reference<XMLNode> n = withText(nullptr, "n", "a&b<c");
	n->setAttr("q", "\"x\"");
	EXPECT_EQ(compact(*n, false), "<n q=\"\"x\"\">a&b<c</n>");
	EXPECT_EQ(compact(*n, true), "<n q=\"&quot;x&quot;\">a&amp;b&lt;c</n>");
}

TEST(XmlTree, TextGoesToTheElementWhoseEndTagComesNext)
{
	Reference<XMLNode> m = parsed("<m><c>x</c></m>");
	ASSERT_TRUE(m);
	EXPECT_EQ(m->getName(), "m");
	EXPECT_EQ(m->getValue(), "");
	ASSERT_EQ(m->getChildren().size(), 1u);
	EXPECT_EQ(m->getChildren()[0]->getValue(), "x");
	// The first end after "before" is that of <c/>, so the text lands on c although it was written
	// ahead of it, directly inside m.
	Reference<XMLNode> early = parsed("<m>before<c/></m>");
	EXPECT_EQ(early->getChildren()[0]->getValue(), "before");
}

TEST(XmlTree, ParseResults)
{
	// Success and having a root are separate results: once an element has been opened completely,
	// its node stays available after a later error. "<a/><b/>" fails at the second root, yet still
	// gives a root, while "<a" never completes a tag and gives none.
	struct Case {
		std::string text;
		bool ok;
		bool hasRoot;
	} cases[] = {
		{"<a b=\"1\"><c/></a>", true, true},
		{"<a><c></a>", false, true},
		{"<a", false, false},
		{"", false, false},
		{"<a/><b/>", false, true},
		{std::string(300, 'x'), false, false},
	};
	for (const Case& c : cases) {
		bool ok = true;
		Reference<XMLNode> root = parsed(c.text, &ok);
		EXPECT_EQ(ok, c.ok) << c.text;
		EXPECT_EQ(static_cast<bool>(root), c.hasRoot) << c.text;
	}
}

TEST(XmlTree, NestingCapRefusesDeeperDocuments)
{
	bool ok = false;
	// The cap is inclusive: exactly kMaxNesting levels pass and one more fails. The last case lies
	// far beyond it and must be refused in the same way.
	parsed(test::nestedElements(XMLParser::kMaxNesting), &ok);
	EXPECT_TRUE(ok);
	parsed(test::nestedElements(XMLParser::kMaxNesting + 1), &ok);
	EXPECT_FALSE(ok);
	parsed(test::nestedElements(100000), &ok);
	EXPECT_FALSE(ok);
}

TEST(XmlTree, PrepareXmlDropsLayoutWhitespaceOnly)
{
	// Text before the first tag goes, and so does whitespace between tags and in front of text.
	// The space inside the attribute value and the two after "text" stay.
	std::string text = "junk\n<a>\n\t<b x=\"1 2\">\n  text  </b>\r\n</a>\n";
	prepareXml(text);
	EXPECT_EQ(text, "<a><b x=\"1 2\">text  </b></a>");
}

}  // namespace
}  // namespace ovk
