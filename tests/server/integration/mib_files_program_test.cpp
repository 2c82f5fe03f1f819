// Hostile MIB files in the data directory's files/ (where a backup can put
// them) against the running server: each is loaded or refused with a log
// line naming it and the bound, the server keeps answering [103, 100] while
// a large file loads, its memory stays bounded, and a file written again and
// again leaves the MIB tree in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kHead = "HOSTILE-MIB DEFINITIONS ::= BEGIN\nIMPORTS enterprises FROM SNMPv2-SMI;\n";
const std::string kTop = "h0 OBJECT IDENTIFIER ::= { enterprises 58347 }\n";

std::string deepChain(int levels)
{
	std::string text = kHead + kTop;
	for (int i = 1; i < levels; i++)
		text += "h" + std::to_string(i) + " OBJECT IDENTIFIER ::= { h" + std::to_string(i - 1) + " 1 }\n";
	return text + "END\n";
}

std::string wideSiblings(int count)
{
	std::string text = kHead + kTop;
	for (int i = 1; i <= count; i++)
		text += "w" + std::to_string(i) + " OBJECT IDENTIFIER ::= { h0 " + std::to_string(i) + " }\n";
	return text + "END\n";
}

std::string cyclicParents()
{
	return kHead + "ca OBJECT IDENTIFIER ::= { cc 1 }\ncb OBJECT IDENTIFIER ::= { ca 1 }\n" +
		"cc OBJECT IDENTIFIER ::= { cb 1 }\nEND\n";
}

// Module definitions inside module definitions, a thousand deep.
std::string nestedModules()
{
	std::string text;
	for (int i = 0; i < 1000; i++)
		text += "NESTED-" + std::to_string(i) + "-MIB DEFINITIONS ::= BEGIN\n";
	text += kTop;
	for (int i = 0; i < 1000; i++)
		text += "END\n";
	return text;
}

std::string longIdentifier() { return kHead + std::string(2000000, 'n') + " OBJECT IDENTIFIER ::= { h0 1 }\nEND\n"; }

std::string randomBytes()
{
	std::mt19937 random(2026);
	std::string text(64 * 1024, '\0');
	for (char& c : text)
		c = char(random());
	return text;
}

class MibFilesTest : public WardexFixture {
protected:
	// Enables the server on "data" and waits for its first MIB load.
	void enable()
	{
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
		ASSERT_TRUE(eventually([&] { return loadsDone() > 0; }, 30s, 50ms)) << wardex->report();
	}

	std::string filePath(const std::string& name) { return dataDir() + "/files/" + name; }
	void write(const std::string& name, const std::string& text)
	{
		fs::create_directories(dataDir() + "/files");
		std::ofstream(filePath(name), std::ios::binary) << text;
	}
	size_t count(const std::string& text) { return occurrences(wardex->log(), text); }
	// Why the log says the file was refused; "" when it does not.
	std::string refusal(const std::string& name)
	{
		const std::string log = wardex->log();
		const std::string refused = "Mib Nodes: refused " + filePath(name) + ": ";
		size_t at = log.find(refused);
		if (at == std::string::npos)
			return "";
		at += refused.size();
		return log.substr(at, log.find('\n', at) - at);
	}
	size_t loadsStarted() { return count("Mib Nodes: load mibs\n"); }
	size_t loadsDone() { return count("Mib Nodes: load mibs done"); }
	// The most memory the server held so far, in KiB.
	uint64_t peakKiB()
	{
		std::ifstream status("/proc/" + std::to_string(wardex->pid()) + "/status");
		for (std::string line; std::getline(status, line);)
			if (line.rfind("VmHWM:", 0) == 0)
				return std::strtoull(line.c_str() + 6, nullptr, 10);
		return 0;
	}
	bool answers() { return ztc({kSettings, "--cmd", "0xfe000d"}).status == 0; }
	// The objects a map of the MIB tree holds as a client counts them; 0
	// when it does not answer.
	static uint32_t objectCount(BusPeer& client, uint32_t map)
	{
		std::optional<zt::message> reply = client.call({103, map}, zt::CMD_COUNT, {}, 30s);
		return reply && !reply->has(zt::SYS_ERROR) ? reply->get<uint32_t>(zt::OBJ_COUNT, 0) : 0;
	}
};

// A chain 10,000 levels deep took the server to 508 MiB and one 100,000
// deep crashed it at every start; 200,000 siblings held its loop for
// minutes. Each kind of file is refused with the bound it passes, or loads,
// and the server answers and stays small after each.
TEST_F(MibFilesTest, EachKindOfHostileFileLoadsOrIsRefused)
{
	const struct {
		const char* kind;
		std::string text;
		const char* refusal;  // nullptr: loads, or the library drops what it cannot read
	} cases[] = {
		{"deep", deepChain(10000), "deeper than 128 levels"},
		{"wide", wideSiblings(20000), nullptr},
		{"cyclic", cyclicParents(), "cyclic parents at c"},
		{"nested", nestedModules(), nullptr},
		{"identifier", longIdentifier(), "an identifier longer than 128 characters at line 3"},
		{"random", randomBytes(), nullptr},
	};
	ASSERT_NO_FATAL_FAILURE(enable());
	// The server before any of them, with the standard modules loaded.
	const uint64_t baseline = peakKiB();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.kind);
		const std::string name = std::string(c.kind) + ".mib";
		const size_t done = loadsDone();
		write(name, c.text);
		ASSERT_TRUE(eventually([&] { return loadsDone() > done; }, 120s, 50ms)) << wardex->report();
		if (c.refusal)
			EXPECT_NE(refusal(name).find(c.refusal), std::string::npos) << refusal(name) << wardex->report();
		else
			EXPECT_EQ(refusal(name), "") << wardex->report();
		EXPECT_TRUE(answers()) << wardex->report();
		// Far below the half gigabyte the deep chain took.
		EXPECT_LT(peakKiB(), baseline + 128 * 1024);
		fs::remove(filePath(name));
	}
	EXPECT_TRUE(wardex->running());
}

// The library parses and the nodes are made while the server goes on
// answering: replies come after the load began and before it ended.
TEST_F(MibFilesTest, RequestsAreAnsweredWhileALargeFileLoads)
{
	ASSERT_NO_FATAL_FAILURE(enable());
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);
	const size_t started = loadsStarted();
	const size_t done = loadsDone();
	write("wide.mib", wideSiblings(40000));
	ASSERT_TRUE(eventually([&] { return loadsStarted() > started; }, 30s, 5ms)) << wardex->report();
	size_t during = 0;
	for (int i = 0; i < 10000 && loadsDone() == done; i++)
		if (client->call({103, 100}, 0xfe000d, {}, 30s) && loadsDone() == done)
			during++;
	ASSERT_TRUE(eventually([&] { return loadsDone() > done; }, 120s, 50ms)) << wardex->report();
	EXPECT_GT(during, 0u) << wardex->report();
	EXPECT_EQ(count("Mib Nodes: refused"), 0u) << wardex->report();
}

// A large MIB file written again and again, each time while the load of the
// last is under way, left the map without a single node (the standard
// modules' too) for as long as the writes went on: each reload emptied it
// and started over. The old tree now stays until the new one is built, and
// a reload asked for during a load follows it; the last file is loaded.
TEST_F(MibFilesTest, TheTreeStaysWhileAFileIsWrittenAgainAndAgain)
{
	ASSERT_NO_FATAL_FAILURE(enable());
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);
	const uint32_t standardNodes = objectCount(*client, 53), standardModules = objectCount(*client, 54);
	ASSERT_GT(standardNodes, 0u) << wardex->report();
	ASSERT_GT(standardModules, 0u);
	uint32_t fewestNodes = standardNodes, fewestModules = standardModules;
	size_t seen = 0;
	const auto look = [&] {
		fewestNodes = std::min(fewestNodes, objectCount(*client, 53));
		fewestModules = std::min(fewestModules, objectCount(*client, 54));
		seen++;
	};
	const int rounds = 3;
	for (int round = 0; round < rounds; round++) {
		const size_t started = loadsStarted();
		write("big.mib", wideSiblings(30000 + round));
		for (int i = 0; i < 100000 && loadsStarted() == started; i++)
			look();
		ASSERT_GT(loadsStarted(), started) << wardex->report();
	}
	for (int i = 0; i < 100000 && loadsDone() < loadsStarted(); i++)
		look();
	EXPECT_GT(seen, size_t(rounds));
	EXPECT_EQ(fewestNodes, standardNodes) << "nodes while the files were loaded again";
	EXPECT_EQ(fewestModules, standardModules);
	ASSERT_EQ(loadsDone(), loadsStarted()) << "every load ends" << wardex->report();
	// The last file's top node and siblings, beside the standard modules.
	EXPECT_EQ(objectCount(*client, 53), standardNodes + 30000 + rounds);
	EXPECT_EQ(count("Mib Nodes: refused"), 0u) << wardex->report();
}

// The file of the report: a chain 100,000 levels deep (4 MB) in files/
// crashed the server at enable and at every start after. It is refused, and
// the server runs.
TEST_F(MibFilesTest, TheFileThatCrashedTheServerAtEnableIsRefused)
{
	write("deep.mib", deepChain(100000));
	ASSERT_NO_FATAL_FAILURE(enable());
	EXPECT_EQ(refusal("deep.mib"), "larger than 2097152 bytes") << wardex->report();
	EXPECT_TRUE(answers());
	EXPECT_TRUE(wardex->running());
}

}  // namespace
}  // namespace wardex::test
