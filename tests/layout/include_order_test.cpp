// The tree's folders include only downward and never in a circle, its
// kernel modules reach only the kernel's headers, and every source file lies
// in a layer; the fixtures and the crafted include lines show that the
// checks catch each fault.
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

TEST(IncludeOrderTest, TheKernelModulesIncludeOnlyKernelHeaders)
{
	std::set<std::string> kernelFolders = kernelHeaderFolders(kTreeRoot);
	ASSERT_TRUE(kernelFolders.count("linux")) << "the kernel stand-in's headers were not found";
	std::vector<Include> faults = kernelModuleFaults(readIncludes(kTreeRoot, treeLayers()), kernelFolders);
	EXPECT_TRUE(faults.empty()) << listed(faults);
}

TEST(IncludeOrderTest, EverySourceFileLiesInALayer)
{
	std::vector<std::string> outside = filesOutsideLayers(kTreeRoot, treeLayers());
	std::string text;
	for (const std::string& file : outside)
		text += file + "\n";
	EXPECT_TRUE(outside.empty()) << text;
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

// One include line in one file, and whether a check refuses it.
struct CraftedInclude {
	const char* file;
	const char* text;
	bool refused;
};

TEST(IncludeOrderTest, CraftedIncludesAreJudgedByTheirLayers)
{
	const CraftedInclude kCases[] = {
		// The server asks the programs through their wire contracts only.
		{"server/snmp/snmp_session.cpp", R"(#include "platform/wire/talmord_wire.h")", false},
		{"server/snmp/snmp_session.cpp", R"(#include "platform/talmord/snmp_service.h")", true},
		{"server/monitor/bus_runners.h", R"(#include "platform/wire/probe_agent_wire.h")", false},
		{"server/monitor/bus_runners.h", R"(#include "probeagent/probe_request.h")", true},
		{"server/link/device_links.cpp", R"(#include "platform/courierd/routing.h")", true},
		{"server/core/server.cpp", R"(#include "platform/courier/message.h")", false},
		// A program reaches neither another program nor its own clients.
		{"platform/talmord/main.cpp", R"(#include "platform/courierd/broker.h")", true},
		{"probeagent/main.cpp", R"(#include "platform/talmord/ping_service.h")", true},
		{"platform/talmord/main.cpp", R"(#include "server/core/server.h")", true},
		// A wire contract lies below the programs that serve it.
		{"platform/wire/talmord_wire.h", R"(#include "platform/talmord/service_host.h")", true},
		{"platform/wire/management_link_wire.h", R"(#include "platform/courier/keys.h")", false},
		// Plug-ins build against webhost's servlet interface, not its host.
		{"kidcontrol/kid_servlet.h", R"(#include "platform/webhost/servlet.h")", false},
		{"kidcontrol/kid_servlet.h", R"(#include "platform/webhost/mount_table.h")", true},
		{"webtoolkit/engine/connection.h", R"(#include "platform/webhost/http_server.h")", true},
		{"examples/ovkdemo/demo_application.h", R"(#include "webtoolkit/core/label.h")", false},
		{"examples/ovkdemo/demo_application.h", R"(#include "server/core/server.h")", true},
		{"webtoolkit/core/label.h", R"(#include "examples/ovkdemo/demo_application.h")", true},
		// A kernel module: the kernel's C headers and its own, nothing else.
		{"kernel/soccrypto/soccrypto_main.c", "#include <linux/module.h>", false},
		{"kernel/soccrypto/soccrypto_main.c", "#include <asm/io.h>", false},
		{"kernel/soccrypto/soccrypto_main.c", R"(#include "soccrypto.h")", false},
		{"kernel/soccrypto/soccrypto_main.c", "#include <vector>", true},
		{"kernel/soccrypto/soccrypto_main.c", "#include <cstdint>", true},
		{"kernel/soccrypto/soccrypto_main.c", R"(#include "soccrypto.hpp")", true},
		{"kernel/soccrypto/soccrypto_main.c", R"(#include "platform/kernel/host/host.h")", true},
		{"kernel/soccrypto/soccrypto_main.c", R"(#include "platform/courier/message.h")", true},
		{"kernel/soccrypto/soccrypto_main.c", "#include <stdio.h>", true},
		{"kernel/ledbank/ledbank.c", R"(#include "../soccrypto/soccrypto.h")", true},
	};
	const std::set<std::string> kKernelFolders = {"asm", "crypto", "linux"};
	for (const CraftedInclude& c : kCases) {
		std::optional<Include> include = parseInclude(c.file, 1, c.text);
		ASSERT_TRUE(include) << c.text;
		std::vector<Include> one = {*include};
		bool refused = !upwardIncludes(one, treeLayers()).empty() || !kernelModuleFaults(one, kKernelFolders).empty();
		EXPECT_EQ(refused, c.refused) << c.file << ": " << c.text;
	}
}

}  // namespace
}  // namespace layout
