// The whole-file MIB reader and the IMPORTS clause of a module's text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/courier/lstream.h"
#include "server/snmp/mib_file_reader.h"
#include "tests/support/test_root.h"

namespace {

TEST(MibFileReader, HandsOutTheWholeFileByteByByte)
{
	wardex::test::TestRoot root;
	std::string path = root.path() + "/M.txt";
	// The length is given because the text ends in a zero byte of its own, which a plain literal
	// would lose.
	std::ofstream(path, std::ios::binary) << std::string("A\xff\0", 3);
	std::unique_ptr<MibFile> file = mfopen(path);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->size, 3u);
	// The buffer is eight bytes longer than the file, so the end of reading has to follow size and
	// not the buffer's length.
	EXPECT_EQ(file->bytes.size(), 11u);
	EXPECT_EQ(mfgetc(*file), 'A');
	// A byte of 0xff must come out as 255; sign-extended it would be -1, the mark for the end.
	EXPECT_EQ(mfgetc(*file), 0xff);
	EXPECT_EQ(mfgetc(*file), 0);
	EXPECT_EQ(mfgetc(*file), -1);
	// Reading on after the end keeps giving -1.
	EXPECT_EQ(mfgetc(*file), -1);
}

TEST(MibFileReader, FailuresNameThePath)
{
	wardex::test::TestRoot root;
	zt::LogCapture log;
	EXPECT_EQ(mfopen(root.path() + "/missing.txt"), nullptr);
	EXPECT_TRUE(log.contains("mfopen " + root.path() + "/missing.txt: stat failed"));
	// Neither is opened: a FIFO's open would wait for a writer for good.
	const std::string fifo = root.path() + "/fifo.mib";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	for (const std::string& path : {root.path(), fifo}) {
		EXPECT_EQ(mfopen(path), nullptr) << path;
		EXPECT_TRUE(log.contains("mfopen " + path + ": not a regular file")) << path;
	}
}

TEST(MibImports, ImportsClauseByModule)
{
	// One import is expected for each symbol, in the order of the text, and a module's name
	// applies to all symbols since the FROM before it. In the second row a comment closes with its
	// second "--" on the same line, so the comma after it still separates two symbols. A clause
	// that breaks off after FROM gives nothing.
	struct {
		const char* text;
		std::vector<MibImport> imports;
	} cases[] = {
		{"M DEFINITIONS ::= BEGIN IMPORTS a, b FROM M1 c FROM M2; x OBJECT IDENTIFIER ::= { a 1 } END",
			{{"M1", "a"}, {"M1", "b"}, {"M2", "c"}}},
		{"M DEFINITIONS ::= BEGIN\nIMPORTS -- the SMI\n  mib-2 -- arc -- , OBJECT-TYPE\n  FROM SNMPv2-SMI;\nEND",
			{{"SNMPv2-SMI", "mib-2"}, {"SNMPv2-SMI", "OBJECT-TYPE"}}},
		{"M DEFINITIONS ::= BEGIN x OBJECT IDENTIFIER ::= { iso 5 } END", {}},
		{"IMPORTS a FROM", {}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(readMibImports(c.text), c.imports) << c.text;
}

}  // namespace
