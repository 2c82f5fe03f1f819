/*
 * Checks the text rules that keep package and entry names inside their folders, and the
 * translation between paths and the lines of a files list. Both name checks are compared with
 * tables, and printableName makes the failing name readable in the message.
 */
#include "installer/confined_names.h"
#include "installer/installed_package.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

TEST(ConfinedNames, EntryNamesStayBelowTheFlash)
{
	using namespace std::string_literals;
	struct Case {
		// A std::string with the s suffix keeps the bytes after the embedded NUL; a plain literal
		// would end at "bin/nul".
		std::string name;
		bool safe;
	} cases[] = {
		{"bin/foo", true},
		{"/bin/foo", true},
		{"a//b", true},
		{"..foo/bar..", true},
		{"", false},
		{"/", false},
		{"../../etc/evil", false},
		{"/../evil2", false},
		{"bin/..", false},
		{"./bin", false},
		{"bin/two words", false},
		{"bin/new\nline", false},
		{"bin/nul\0x"s, false},
		{"bin/\x7f", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(isSafeEntryName(c.name), c.safe) << printableName(c.name);
}

TEST(ConfinedNames, PackageNamesStayOneDirectory)
{
	struct Case {
		std::string name;
		bool safe;
	} cases[] = {
		{"foo", true},
		{"a_b.c", true},
		{"foo..bar", true},
		{"", false},
		{".", false},
		{"..", false},
		{".hidden", false},
		{"../x", false},
		{"a/b", false},
		{"tab\tname", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(isSafePackageName(c.name), c.safe) << printableName(c.name);
}

TEST(FilesList, LinesAreRelativeToTheFlashAndOldFormsStillRead)
{
	struct Case {
		std::string line;
		std::string file;
	} reads[] = {
		{"bin/foo", "/flash/bin/foo"},
		{"flash/bin/foo", "/flash/bin/foo"},  // a whole path without its "/"
		{"/flash/bin/foo", "/flash/bin/foo"},
		{"/bin/foo", "/flash/bin/foo"},
		{"flash/flash/x", "/flash/flash/x"},
	};
	for (const Case& c : reads)
		EXPECT_EQ(fileFromLine(c.line), c.file) << c.line;
	// Writing and reading must be inverse: /flash/flash/x cannot be shortened to "flash/x",
	// because that reads back as /flash/x.
	for (const char* file : {"/flash/bin/foo", "/flash/flash/x", "/flash/x/foo/bin/a"})
		EXPECT_EQ(fileFromLine(filesLine(file)), file);
	EXPECT_EQ(filesLine("/flash/bin/foo"), "bin/foo");
}

}  // namespace
}  // namespace installer
