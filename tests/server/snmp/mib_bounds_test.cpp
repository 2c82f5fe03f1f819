// The measures a MIB file is held to before the SNMP library reads it.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/courier/lstream.h"
#include "server/snmp/mib_bounds.h"
#include "tests/support/test_root.h"

namespace {

// Small bounds, so that small texts pass them.
MibBounds small()
{
	// Each bound is small enough for one row of the tables below to pass it: 16 characters refuse
	// the 17 letters a to q, and 10 nodes refuse a path of 11 numbers.
	MibBounds b;
	b.fileBytes = 4096;
	b.identifierChars = 16;
	b.depth = 8;
	b.nodes = 10;
	return b;
}

// Makes a text of that many nodes in a single line of descent. With iso at level 1, c0 is at level
// 2 and each ci at level i + 2, so under a depth of 8 c6 is the last that fits and c7, at level 9,
// is the first that does not.
std::string chain(int levels)
{
	std::string text = "c0 OBJECT IDENTIFIER ::= { iso 1 }\n";
	for (int i = 1; i < levels; i++)
		text += "c" + std::to_string(i) + " OBJECT IDENTIFIER ::= { c" + std::to_string(i - 1) + " 1 }\n";
	return text;
}

TEST(MibBounds, ATextIsMeasuredInOnePass)
{
	const struct {
		const char* text;
		// Every step after the first name counts as a node, so { iso org(3) dod(6) 1 } gives 3. A
		// type assignment such as SEQUENCE gives none, and neither does a "::=" in quotes or in a
		// comment.
		uint32_t nodes;
		const char* refusal;
	} cases[] = {
		{"a OBJECT IDENTIFIER ::= { iso 3 }", 1, ""},
		{"a OBJECT IDENTIFIER ::= { iso org(3) dod(6) 1 }", 3, ""},
		{"t OBJECT-TYPE SYNTAX OBJECT IDENTIFIER MAX-ACCESS read-only STATUS current\n"
		 "DESCRIPTION \"::= { not 1 } -- quoted\" ::= { a 1 }",
			1, ""},
		{"-- a ::= { iso 1 }\nb OBJECT IDENTIFIER ::= { iso 2 } -- c ::= { iso 3 } --", 1, ""},
		{"E ::= SEQUENCE { a INTEGER, b OCTET STRING }", 0, ""},
		{"tr TRAP-TYPE ENTERPRISE a VARIABLES { x } ::= 3", 1, ""},
		{"abcdefghijklmnopq OBJECT IDENTIFIER ::= { iso 1 }", 0, "an identifier longer than 16 characters at line 1"},
		{"\n\n\"long names in quotes are texts, abcdefghijklmnopq\" b OBJECT IDENTIFIER ::= { iso 1 }", 1, ""},
		{"a OBJECT IDENTIFIER ::= { iso 1 2 3 4 5 6 7 8 9 10 11 }", 11, "more than 10 nodes"},
	};
	for (const auto& c : cases) {
		MibTextScan scan = scanMibText(c.text, small());
		EXPECT_EQ(scan.refusal, c.refusal) << c.text;
		// A refused text has only its refusal compared, so the node counts in those rows are not
		// checked.
		if (scan.refusal.empty()) {
			EXPECT_EQ(scan.nodes, c.nodes) << c.text;
		}
	}
}

TEST(MibBounds, TheNameBeforeTheMacroIsTheNode)
{
	// OBJECT-TYPE in the IMPORTS clause and OBJECT IDENTIFIER after SYNTAX must not be taken for
	// nodes; either would add a fourth link or put a wrong name before t's "::=".
	MibTextScan scan = scanMibText("IMPORTS OBJECT-TYPE FROM SNMPv2-SMI;\n"
								   "t OBJECT-TYPE SYNTAX OBJECT IDENTIFIER ::= { p 1 }\n"
								   "u OBJECT IDENTIFIER ::= { p x(2) 5 }",
		MibBounds{});
	ASSERT_EQ(scan.links.size(), 3u);
	EXPECT_EQ(scan.links[0].child, "t");
	EXPECT_EQ(scan.links[0].parent, "p");
	EXPECT_EQ(scan.links[1].child, "x");
	EXPECT_EQ(scan.links[1].levels, 1u);
	EXPECT_EQ(scan.links[2].child, "u");
	// Levels are counted from the first name in the braces: p to x(2) is one, and on to 5 is two.
	EXPECT_EQ(scan.links[2].levels, 2u);
}

TEST(MibBounds, DepthAndCyclesOfParentLinks)
{
	// The levels add up along the links: iso is 1, a is 2, and b six below it is 8, which still
	// fits; seven below is 9. In the last row a lies at 2 by way of iso but at 8 by way of x, so b
	// comes to 9.
	const struct {
		std::vector<MibParentLink> links;
		const char* fault;
	} cases[] = {
		{{{"a", "iso", 1}, {"b", "a", 6}}, ""},
		{{{"a", "iso", 1}, {"b", "a", 7}}, "node b deeper than 8 levels"},
		{{{"a", "b", 1}, {"b", "a", 1}}, "cyclic parents at "},
		{{{"a", "a", 1}}, "cyclic parents at a"},
		// iso is one level down; defined twice, the deeper place counts.
		{{{"a", "iso", 1}, {"a", "x", 6}, {"x", "iso", 1}, {"b", "a", 1}}, "node b deeper than 8 levels"},
	};
	for (const auto& c : cases) {
		std::string fault = mibDepthFault(c.links, 8);
		// Only the start is compared, because the row with two nodes in a cycle leaves open which
		// of them is named.
		EXPECT_EQ(fault.substr(0, std::string(c.fault).size()), c.fault) << fault;
		// An empty expectation is a prefix of every fault, so this line is what makes the rows
		// without a fault fail when one is reported.
		EXPECT_EQ(fault.empty(), !*c.fault) << fault;
	}
}

// Files are measured together, in load order: a file that passes a bound
// is refused with a line naming it and the bound, the others are kept.
TEST(MibBounds, FilesPastABoundAreRefusedByName)
{
	wardex::test::TestRoot root;
	// The order of the rows matters. base.mib leaves c4 at level 6 and 5 nodes used, so d, e and f
	// of deeper.mib come to 7, 8 and 9. more.mib would bring the nodes to 11, while last.mib needs
	// one and fits, which holds only if refused files add nothing to the count.
	const struct {
		const char* name;
		std::string text;
		const char* refusal;  // "": kept
	} files[] = {
		{"base.mib", chain(5), ""},
		{"deeper.mib",
			"d OBJECT IDENTIFIER ::= { c4 1 }\ne OBJECT IDENTIFIER ::= { d 1 }\n"
			"f OBJECT IDENTIFIER ::= { e 1 }\ng OBJECT IDENTIFIER ::= { f 1 }\n",
			"node f deeper than 8 levels"},
		{"deep.mib", chain(9), "node c7 deeper than 8 levels"},
		{"cycle.mib", "x OBJECT IDENTIFIER ::= { y 1 }\ny OBJECT IDENTIFIER ::= { x 1 }\n", "cyclic parents at "},
		{"self.mib", "s OBJECT IDENTIFIER ::= { s 1 }\n", "cyclic parents at s"},
		{"big.mib", std::string(5000, ' '), "larger than 4096 bytes"},
		{"more.mib", chain(6), "more than 10 nodes in this load"},
		{"last.mib", "z OBJECT IDENTIFIER ::= { c4 2 }\n", ""},
	};
	std::vector<std::string> paths, kept;
	for (const auto& f : files) {
		paths.push_back(root.path() + "/" + f.name);
		// The temporary stream closes at the end of the statement, so the whole text is on disk
		// before the files are measured.
		std::ofstream(paths.back()) << f.text;
		if (!*f.refusal)
			kept.push_back(paths.back());
	}
	zt::LogCapture log;
	EXPECT_EQ(mibFilesWithinBounds(paths, small(), "Mib Nodes: "), kept);
	for (const auto& f : files)
		if (*f.refusal) {
			EXPECT_TRUE(log.contains("Mib Nodes: refused " + root.path() + "/" + f.name + ": " + f.refusal))
				<< f.name << "\n"
				<< log.text();
		}
}

}  // namespace
