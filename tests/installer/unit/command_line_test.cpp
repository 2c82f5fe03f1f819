/*
 * Runs parseCommandLine over a table of argument lists and compares the flow, root, quiet, safe
 * and permissions it returns. Arguments are taken from left to right until one settles the flow,
 * and Upgrade is the result when none does.
 */
#include "installer/command_line.h"
#include "installer/installer.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

// Nothing after the deciding option leaves a trace: in "--cleanup --safe --bogus" safe stays false
// and the unknown word does not turn the flow into Usage, while "-q --cancel" keeps the quiet that
// was read before.
TEST(CommandLine, FirstMatchingOptionDecides)
{
	struct Case {
		std::vector<std::string> args;
		Flow flow;
		std::string root;  // "" for none
		bool quiet, safe;
		unsigned permissions;
	} cases[] = {
		{{}, Flow::Upgrade, "", false, false, 0},
		{{"-"}, Flow::Stdin, "", false, false, 0},
		{{"-q", "-r", "/mnt", "-"}, Flow::Stdin, "/mnt", true, false, 0},
		{{"-r"}, Flow::Usage, "", false, false, 0},
		{{"--cleanup", "--safe", "--bogus"}, Flow::Cleanup, "", false, false, 0},
		{{"--safe", "-q"}, Flow::Upgrade, "", true, true, 0},
		{{"-down", "--reinstall"}, Flow::Upgrade, "", false, false, kOlder | kSameVersion},
		{{"-b", "--force", "--noupgrade", "-i"}, Flow::Upgrade, "", false, false, 0},
		{{"-q", "--cancel", "--bogus"}, Flow::Cancel, "", true, false, 0},
		{{"-r", "/mnt", "--commit"}, Flow::Commit, "/mnt", false, false, 0},
		{{"--show"}, Flow::Show, "", false, false, 0},
		{{"--bogus", "-"}, Flow::Usage, "", false, false, 0},
		{{"-", "--bogus"}, Flow::Stdin, "", false, false, 0},
	};
	for (const Case& c : cases) {
		CommandLine line = parseCommandLine(c.args);
		std::string shown;
		for (const std::string& a : c.args)
			shown += a + " ";
		EXPECT_EQ(line.flow, c.flow) << shown;
		EXPECT_EQ(line.root.value_or(""), c.root) << shown;
		EXPECT_EQ(line.quiet, c.quiet) << shown;
		EXPECT_EQ(line.safe, c.safe) << shown;
		EXPECT_EQ(line.permissions, c.permissions) << shown;
	}
}

}  // namespace
}  // namespace installer
