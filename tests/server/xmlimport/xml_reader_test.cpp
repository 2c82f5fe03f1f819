// The XML export reader over real expat: the nodes it hands out for each
// shape of export, the errors with their positions, reading piece by piece,
// and what it refuses to do with entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/xmlimport/xml_reader.h"

namespace {

// "name=value;..." per node, attributes in name order.
std::string shown(const XmlNode& node)
{
	std::string text;
	for (const auto& [name, value] : node.attributes())
		text += name + "=" + value + ";";
	return text;
}

struct ReadOut {
	std::vector<std::string> nodes;
	std::string error;
};

ReadOut readAll(const std::string& xml)
{
	ref<XmlReader> reader(new XmlReader(std::make_unique<std::istringstream>(xml)));
	ReadOut out;
	ref<XmlNode> node;
	while (reader->next(node))
		out.nodes.push_back(shown(*node));
	out.error = reader->errorText();
	return out;
}

TEST(XmlReaderTest, ReadsEachShapeOfExport)
{
	struct Case {
		const char* label;
		std::string xml;
		std::vector<std::string> nodes;
		std::string error;
	};
	const Case cases[] = {
		{"two objects",
			"<wardex><Device><sys-id>1</sys-id><sys-name>a</sys-name></Device><Note><objID>1</objID></Note></wardex>",
			{"sys-id=1;sys-name=a;sys-type-name-stripped=Device;", "objID=1;sys-type-name-stripped=Note;"}, ""},
		{"no objects", "<?xml version=\"1.0\"?>\n<wardex/>", {}, ""},
		{"object without fields", "<wardex><Tool/></wardex>", {"sys-type-name-stripped=Tool;"}, ""},
		{"attributes ignored", "<wardex v=\"3\"><Tool id=\"9\"><a x=\"y\">1</a></Tool></wardex>",
			{"a=1;sys-type-name-stripped=Tool;"}, ""},
		{"later field wins", "<wardex><Tool><a>1</a><a>2</a></Tool></wardex>", {"a=2;sys-type-name-stripped=Tool;"},
			""},
		{"empty field", "<wardex><Tool><a></a></Tool></wardex>", {"a=;sys-type-name-stripped=Tool;"}, ""},
		{"text outside fields dropped", "<wardex>x<Tool>y<a>1</a>z</Tool>w</wardex>",
			{"a=1;sys-type-name-stripped=Tool;"}, ""},
		{"entities and CDATA joined", "<wardex><Tool><a>x&amp;y<![CDATA[<z>]]>&#65;</a></Tool></wardex>",
			{"a=x&y<z>A;sys-type-name-stripped=Tool;"}, ""},
		{"other root", "<?xml version=\"1.0\"?>\n<export><Tool/></export>", {}, "not a wardex export file (2:0)"},
		{"field too deep", "<wardex>\n<Tool>\n<a><b>1</b></a></Tool></wardex>", {}, "too deep (3:3)"},
		{"empty input", "", {}, "xml store empty"},
		{"not xml at all", "\x1f\x8b\x08\x00 gzip bytes", {}, "xml parse failed (1:0)"},
		{"cut short", "<wardex><Tool><a>1</a></Tool><Tool>", {"a=1;sys-type-name-stripped=Tool;"},
			"xml final parse failed (1:35)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ReadOut out = readAll(c.xml);
		EXPECT_EQ(out.nodes, c.nodes);
		EXPECT_EQ(out.error, c.error);
	}
}

// Objects are handed out as their elements close, a read piece at a time:
// the first ones are there before a later error is met, and then no more.
TEST(XmlReaderTest, HandsOutObjectsBeforeALaterErrorAndNoneAfter)
{
	std::string xml = "<wardex><Tool><a>1</a></Tool>";
	xml += std::string(2 * XmlReader::kReadPiece, ' ');
	xml += "<Tool><a>2</a></Tool><Tool><a><deep/></a></Tool><Tool><a>3</a></Tool></wardex>";
	ref<XmlReader> reader(new XmlReader(std::make_unique<std::istringstream>(xml)));
	ref<XmlNode> node;
	ASSERT_TRUE(reader->next(node));
	EXPECT_EQ(node->attribute("a"), "1");
	EXPECT_TRUE(reader->errorText().empty());
	EXPECT_LT(reader->bytesRead(), xml.size()) << "not read ahead to the end";
	EXPECT_FALSE(reader->next(node));
	EXPECT_EQ(reader->errorText().substr(0, 10), "too deep (");
	EXPECT_FALSE(reader->next(node)) << "the error ends the reading for good";
}

// A field text far longer than a read piece, arriving in many callbacks.
TEST(XmlReaderTest, JoinsLongTextAcrossPieces)
{
	std::string text;
	for (int i = 0; i < 30000; i++)
		text += char('a' + i % 26);
	ReadOut out = readAll("<wardex><File><data>" + text + "</data></File></wardex>");
	ASSERT_EQ(out.nodes.size(), 1u);
	EXPECT_EQ(out.nodes[0], "data=" + text + ";sys-type-name-stripped=File;");
}

// Markup is handed to the parser whole: each kind read across many pieces,
// with the characters that end it inside where they do not end it, reads as
// it did when every piece went to the parser as it came.
TEST(XmlReaderTest, ReadsMarkupThatSpansPieces)
{
	const std::string pad(3 * XmlReader::kReadPiece, ' ');
	const std::string value(2 * XmlReader::kReadPiece, 'v');
	struct Case {
		const char* label;
		std::string inside;  // between <Tool> and <a>1</a>
		std::string b;       // the field b it gives, if any
	};
	const Case cases[] = {
		{"an attribute with > and quotes", "<b x=\"" + value + ">'\" y='\"" + value + "'>2</b>", "2"},
		{"a comment with -- > inside", "<!-- " + value + " -> - > -" + pad + "-->", ""},
		{"a processing instruction with ? and >", "<?note " + value + " ? > " + pad + "?>", ""},
		{"character data with markup inside", "<b><![CDATA[" + value + "<c> ]] > ]" + pad + "]]></b>",
			value + "<c> ]] > ]" + pad},
		{"an end tag with room", "<b>2</b" + pad + ">", "2"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ReadOut out = readAll("<wardex><Tool>" + c.inside + "<a>1</a></Tool></wardex>");
		EXPECT_EQ(out.error, "");
		ASSERT_EQ(out.nodes.size(), 1u);
		EXPECT_EQ(out.nodes[0], "a=1;" + (c.b.empty() ? "" : "b=" + c.b + ";") + "sys-type-name-stripped=Tool;");
	}
}

// Bytes of a field text that never ends, made as they are read: the whole
// text would be far more than the reader may hold.
class EndlessField : public std::streambuf {
public:
	explicit EndlessField(std::string start) : start_(std::move(start))
	{
		setg(start_.data(), start_.data(), start_.data() + start_.size());
		std::fill(std::begin(text_), std::end(text_), 'x');
	}

private:
	int_type underflow() override
	{
		setg(text_, text_, text_ + sizeof text_);
		return traits_type::to_int_type(text_[0]);
	}
	std::string start_;
	char text_[4096];
};

class EndlessInput : public std::istream {
public:
	explicit EndlessInput(std::string start = "<wardex><Tool><sys-id>1</sys-id></Tool><Tool><a>")
		: std::istream(&field_), field_(std::move(start))
	{
	}

private:
	EndlessField field_;
};

TEST(XmlReaderTest, StopsAtAnObjectTooLargeToStoreAsItStreams)
{
	const std::string why = "an object too large to store: more than " + std::to_string(XmlReader::kMaxObjectText) +
		" bytes of field text, where an object's row holds at most 65535 bytes (";
	ref<XmlReader> reader(new XmlReader(std::make_unique<EndlessInput>()));
	ref<XmlNode> node;
	ASSERT_TRUE(reader->next(node)) << reader->errorText();
	EXPECT_FALSE(reader->next(node));
	EXPECT_EQ(reader->errorText().substr(0, why.size()), why);
	EXPECT_LE(reader->bytesRead(), XmlReader::kMaxObjectText + 2 * XmlReader::kReadPiece)
		<< "stopped as the text passed the bound";

	// The names of the fields count with their texts, all fields together.
	const size_t half = XmlReader::kMaxObjectText / 2;
	struct Case {
		const char* label;
		std::string fields;
		bool refused;
	};
	const Case cases[] = {
		{"one field at the bound", "<a>" + std::string(XmlReader::kMaxObjectText - 1, 'x') + "</a>", false},
		{"one field past it", "<a>" + std::string(XmlReader::kMaxObjectText, 'x') + "</a>", true},
		{"two fields past it together", "<a>" + std::string(half, 'x') + "</a><b>" + std::string(half, 'x') + "</b>",
			true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ReadOut out = readAll("<wardex><Tool>" + c.fields + "</Tool><Tool><c>1</c></Tool></wardex>");
		EXPECT_EQ(out.nodes.size(), c.refused ? 0u : 2u);
		EXPECT_EQ(out.error.substr(0, c.refused ? why.size() : 0), c.refused ? why : "");
	}
}

// A tag, comment or processing instruction that never ends is refused once
// it passes an object's bound, as it streams, naming the object it is in.
TEST(XmlReaderTest, StopsAtMarkupPastTheObjectBoundAsItStreams)
{
	struct Case {
		const char* label;
		std::string start;  // then 'x' without end
		std::string what;
		std::string named;
	};
	const std::string tool = "<wardex><Tool><sys-id>7</sys-id>";
	const Case cases[] = {
		{"an attribute of a field", tool + "<a b=\"", "one tag", ") in Tool 7"},
		{"an attribute of an object", "<wardex><Tool><sys-id>7</sys-id></Tool><Device b='", "one tag", ") in Device"},
		{"a long element name", tool + "<a", "one tag", ") in Tool 7"},
		{"a comment", tool + "<!--", "one comment", ") in Tool 7"},
		{"a processing instruction", tool + "<?pi ", "one processing instruction", ") in Tool 7"},
		{"a declaration", "<!DOCTYPE wardex [", "one declaration", ")"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ref<XmlReader> reader(new XmlReader(std::make_unique<EndlessInput>(c.start)));
		ref<XmlNode> node;
		while (reader->next(node)) {
		}
		const std::string why = "an object too large to store: more than " + std::to_string(XmlReader::kMaxObjectText) +
			" bytes in " + c.what + ", where an object's row holds at most 65535 bytes (";
		const std::string& error = reader->errorText();
		EXPECT_EQ(error.substr(0, why.size()), why) << error;
		ASSERT_GE(error.size(), c.named.size());
		EXPECT_EQ(error.substr(error.size() - c.named.size()), c.named) << error;
		EXPECT_LE(reader->bytesRead(), XmlReader::kMaxObjectText + 2 * XmlReader::kReadPiece)
			<< "stopped as the markup passed the bound";
	}
}

// A File's data is written below files/, not into the row: its text has a
// bound of its own, far above a row's, still checked as it streams. The
// refusal names the object as far as it was read.
TEST(XmlReaderTest, AFilesDataHasItsOwnBoundAndARefusalNamesTheObject)
{
	const std::string large(XmlReader::kMaxObjectText + 1, 'x');
	ReadOut out = readAll("<wardex><File><sys-id>7</sys-id><data>" + large + "</data></File></wardex>");
	ASSERT_EQ(out.nodes.size(), 1u) << out.error;
	EXPECT_EQ(out.error, "");

	const std::string why = "an object too large to store: more than " + std::to_string(XmlReader::kMaxFileDataText) +
		" bytes of text in a file's data (";
	ref<XmlReader> reader(new XmlReader(std::make_unique<EndlessInput>("<wardex><File><sys-id>7</sys-id><data>")));
	ref<XmlNode> node;
	EXPECT_FALSE(reader->next(node));
	const std::string& error = reader->errorText();
	EXPECT_EQ(error.substr(0, why.size()), why);
	const std::string named = ") in File 7";
	ASSERT_GE(error.size(), named.size());
	EXPECT_EQ(error.substr(error.size() - named.size()), named) << error.substr(0, 300);
	EXPECT_TRUE(reader->objectTooLarge());
	EXPECT_LE(reader->bytesRead(), XmlReader::kMaxFileDataText + 2 * XmlReader::kReadPiece)
		<< "stopped as the text passed the bound";

	// Every other field, of a File too, keeps the row's bound.
	const std::string rowWhy = "an object too large to store: more than " + std::to_string(XmlReader::kMaxObjectText) +
		" bytes of field text, where an object's row holds at most 65535 bytes (";
	struct Case {
		const char* label;
		std::string object;
		std::string named;  // how the refusal ends
	};
	const Case cases[] = {
		{"a File's name", "<File><sys-id>8</sys-id><sys-name>" + large + "</sys-name></File>", ") in File 8"},
		{"a Device's data", "<Device><sys-name>core</sys-name><data>" + large + "</data></Device>",
			") in Device \"core\""},
		{"a long name before", "<Device><sys-name>" + std::string(40, 'n') + "</sys-name><a>" + large + "</a></Device>",
			") in Device \"" + std::string(30, 'n') + "...\""},
		{"nothing read yet", "<Device><a>" + large + "</a></Device>", ") in Device"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ReadOut refused = readAll("<wardex>" + c.object + "</wardex>");
		EXPECT_TRUE(refused.nodes.empty());
		EXPECT_EQ(refused.error.substr(0, rowWhy.size()), rowWhy);
		ASSERT_GE(refused.error.size(), c.named.size());
		EXPECT_EQ(refused.error.substr(refused.error.size() - c.named.size()), c.named);
	}
}

TEST(XmlReaderTest, ReadsNoExternalEntity)
{
	ReadOut out = readAll(
		"<?xml version=\"1.0\"?>\n<!DOCTYPE wardex [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
		"<wardex><Tool><a>[&secret;]</a></Tool></wardex>");
	ASSERT_EQ(out.nodes.size(), 1u);
	EXPECT_EQ(out.nodes[0], "a=[];sys-type-name-stripped=Tool;");
}

TEST(XmlReaderTest, StopsAnEntityExpansionBomb)
{
	std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE wardex [\n<!ENTITY l0 \"lolololololololololo\">\n";
	for (int i = 1; i <= 9; i++) {
		std::string prev = "&l" + std::to_string(i - 1) + ";";
		std::string body;
		for (int k = 0; k < 10; k++)
			body += prev;
		xml += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">\n";
	}
	xml += "]>\n<wardex>";
	struct Case {
		const char* where;
		std::string object;
		std::string error;  // how it begins
	};
	const Case cases[] = {
		// Text the reader does not keep: expat's own bound on amplification.
		{"between fields", "<Tool>&l9;</Tool>", "xml parse failed "},
		// A field's text: the bound of an object's text comes first.
		{"in a field", "<Tool><a>&l9;</a></Tool>", "an object too large to store: "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.where);
		ReadOut out = readAll(xml + c.object + "</wardex>");
		EXPECT_TRUE(out.nodes.empty());
		EXPECT_EQ(out.error.substr(0, c.error.size()), c.error);
	}
}

TEST(XmlReaderTest, MissingFileReadsAsEmpty)
{
	ref<XmlReader> reader = XmlReader::openFile("/nonexistent/wardex-export.xml");
	ref<XmlNode> node;
	EXPECT_FALSE(reader->next(node));
	EXPECT_EQ(reader->errorText(), "xml store empty");
}

TEST(XmlNodeTest, ASharedNodeIsCopiedBeforeItChanges)
{
	ref<XmlNode> mine;
	newXmlNode(mine);
	XmlNode::setAttribute(mine, "a", "1");
	XmlNode* before = mine.get();
	XmlNode::setAttribute(mine, "a", "2");
	EXPECT_EQ(mine.get(), before) << "a node held once changes in place";

	ref<XmlNode> theirs = mine;
	XmlNode::setAttribute(mine, "a", "3");
	EXPECT_NE(mine.get(), theirs.get());
	EXPECT_EQ(mine->attribute("a"), "3");
	EXPECT_EQ(theirs->attribute("a"), "2");
}

TEST(XmlNodeTest, AttributeNumbers)
{
	struct Case {
		const char* text;  // null: no attribute
		uint32_t number;
	};
	const Case cases[] = {
		{"41", 41},
		{"0", 0},
		{"4294967295", 0xffffffff},
		{"4294967296", 0xffffffff},
		{"", 0xffffffff},
		{" 4", 0xffffffff},
		{"4x", 0xffffffff},
		{"-1", 0xffffffff},
		{nullptr, 0xffffffff},
	};
	for (const Case& c : cases) {
		XmlNode::Attributes attributes;
		if (c.text)
			attributes["sys-type"] = c.text;
		XmlNode node(attributes);
		EXPECT_EQ(node.attributeNumber("sys-type"), c.number) << (c.text ? c.text : "(missing)");
	}
	XmlNode node(XmlNode::Attributes{{"a", "x"}});
	EXPECT_EQ(node.attribute("b", "none"), "none");
	EXPECT_FALSE(node.findAttribute("b").has_value());
}

}  // namespace
