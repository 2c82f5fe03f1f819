// The tree's folders include only downward and never in a circle; the
// fixtures show that the checks catch both faults.
#include "tests/layout/include_graph.h"

#include <gtest/gtest.h>

namespace layout {
namespace {

const std::filesystem::path kTreeRoot = std::filesystem::path(TEST_SOURCE_DIR).parent_path();
const std::filesystem::path kFixtures = std::filesystem::path(TEST_SOURCE_DIR) / "layout" / "fixtures";

std::string listed(const std::vector<Include>& includes)
{
	std::string text;
	for (const Include& include : includes)
		text += describe(include) + "\n";
	return text;
}

std::string listed(const std::vector<std::vector<std::string>>& cycles)
{
	std::string text;
	for (const auto& cycle : cycles) {
		for (const std::string& folder : cycle)
			text += folder + " ";
		text += "\n";
	}
	return text;
}

TEST(IncludeOrderTest, TheTreeIncludesOnlyDownward)
{
	std::vector<Include> includes = readIncludes(kTreeRoot, treeLayers());
	ASSERT_GT(includes.size(), 500u) << "the tree was not found at " << kTreeRoot;
	std::vector<Include> upward = upwardIncludes(includes, treeLayers());
	EXPECT_TRUE(upward.empty()) << listed(upward);
}

TEST(IncludeOrderTest, TheTreeHasNoFolderCycle)
{
	auto cycles = folderCycles(readIncludes(kTreeRoot, treeLayers()), treeLayers());
	EXPECT_TRUE(cycles.empty()) << listed(cycles);
}

TEST(IncludeOrderTest, UpwardIncludesAreCaughtAndOnlyThey)
{
	// Beside the two faults the fixture holds includes that are fine: down a
	// layer, across to a layer below (server to archive), within a folder, and
	// a header of no folder of the tree.
	std::vector<Include> includes = readIncludes(kFixtures / "upward", treeLayers());
	ASSERT_EQ(includes.size(), 10u) << listed(includes);
	EXPECT_EQ(listed(upwardIncludes(includes, treeLayers())),
		"common/maps/test_only.cpp:2 includes tests/support/helper.h\n"
		"platform/courier/low.h:5 includes server/core/high.h\n");
}

TEST(IncludeOrderTest, AFolderCycleIsCaughtWithoutTheFoldersAroundIt)
{
	std::vector<Include> includes = readIncludes(kFixtures / "cycle", treeLayers());
	EXPECT_TRUE(upwardIncludes(includes, treeLayers()).empty());
	auto cycles = folderCycles(includes, treeLayers());
	ASSERT_EQ(cycles.size(), 1u) << listed(cycles);
	EXPECT_EQ(cycles[0], (std::vector<std::string>{"server/a", "server/b"}));
}

}  // namespace
}  // namespace layout
