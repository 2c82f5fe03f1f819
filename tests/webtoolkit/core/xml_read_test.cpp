// The one expat tree builder under both sets of rules its callers use: the
// style-sheet reader (text to its enclosing element, a cut-short document
// still yields what it holds) and the client-message reader (text to the
// next end tag, UTF-8, a deeper cap).
#include "webtoolkit/core/xml_node.h"

#include "tests/webtoolkit/engine/test_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ovk {
namespace {

const XmlReadRules kStyleSheet{};
const XmlReadRules kClientMessage{"UTF-8", 256, XmlTextPlacement::NextEndTag};

std::string shape(const XMLNode* node)
{
	if (!node)
		return "-";
	std::string out = node->getName() + "[" + node->getValue() + "]";
	for (const Reference<XMLNode>& child : node->getChildren())
		out += "(" + shape(child.get()) + ")";
	return out;
}

TEST(XmlReadTest, EachCallersTextPlacementAndErrors)
{
	struct Case {
		const char* text;
		bool clientMessage;
		const char* shape;
		bool wellFormed;
	} cases[] = {
		{"<a>x<b>y</b>z</a>", false, "a[xz](b[y])", true},
		{"<a>x<b>y</b>z</a>", true, "a[z](b[xy])", true},
		{"<a>before<c/></a>", false, "a[before](c[])", true},
		{"<a>before<c/></a>", true, "a[](c[before])", true},
		{"<a k=\"v\"><b>1</b><b", false, "a[](b[1])", false},
		{"<a k=\"v\"><b>1</b><b", true, "a[](b[1])", false},
		{"<a/><b/>", false, "a[]", false},
		{"", true, "-", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		XmlTree tree = readXmlTree(c.text, strlen(c.text), c.clientMessage ? kClientMessage : kStyleSheet);
		EXPECT_EQ(shape(tree.root.get()), c.shape);
		EXPECT_EQ(tree.wellFormed, c.wellFormed);
	}
}

TEST(XmlReadTest, StyleSheetsKeepWhatACutShortDocumentHolds)
{
	EXPECT_EQ(shape(parseXml("<s><style name=\"x\"/><style").get()), "s[](style[])");
}

TEST(XmlReadTest, DepthCapIsEachCallersOwn)
{
	for (int depth : {kMaxXmlDepth, kMaxXmlDepth + 1, 256, 257}) {
		SCOPED_TRACE(depth);
		std::string text = test::nestedElements(depth);
		EXPECT_EQ(readXmlTree(text.data(), text.size(), kStyleSheet).wellFormed, depth <= kMaxXmlDepth);
		EXPECT_EQ(readXmlTree(text.data(), text.size(), kClientMessage).wellFormed, depth <= 256);
	}
}

}  // namespace
}  // namespace ovk
