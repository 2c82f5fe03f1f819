// MIB modules loaded from the file store into Mib Node and Mib Module
// objects with the SNMP library's parser, checked against snmptranslate on
// the same files; the names nodes refer to, dense names, OID texts, and the
// reload after a MIB file changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/convert/oid.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/files/server_files.h"
#include "server/snmp/mib_lookup.h"
#include "server/snmp/mib_nodes_map.h"
#include "server/snmp/mib_tree.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/snmp/agent_values.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

using snmptest::Oid;
using snmptest::operator+;

// Our own small stand-in of the SMI module: the arcs the test module hangs on.
const char* const kSmi = R"(SNMPv2-SMI DEFINITIONS ::= BEGIN
org            OBJECT IDENTIFIER ::= { iso 3 }
dod            OBJECT IDENTIFIER ::= { org 6 }
internet       OBJECT IDENTIFIER ::= { dod 1 }
mgmt           OBJECT IDENTIFIER ::= { internet 2 }
mib-2          OBJECT IDENTIFIER ::= { mgmt 1 }
private        OBJECT IDENTIFIER ::= { internet 4 }
enterprises    OBJECT IDENTIFIER ::= { private 1 }
END
)";

// The parts of this module that the tests read back are the two-line description, the INDEX of
// wdxEntry, the range 1..100, the two named states and the import nobody can satisfy. wdxTable has
// a single child and wdxEntry has two, which the dense names depend on. A change here changes the
// numbers and names expected below.
const char* const kTestMib = R"(WARDEX-TEST-MIB DEFINITIONS ::= BEGIN
IMPORTS
    enterprises FROM SNMPv2-SMI
    wdxGhost FROM WARDEX-GHOST-MIB;  -- no file defines this module

wardexTest OBJECT IDENTIFIER ::= { enterprises 58347 }

wdxName OBJECT-TYPE
    SYNTAX      OCTET STRING
    MAX-ACCESS  read-only
    STATUS      current
    DESCRIPTION "The name.
                 Indented continuation."
    ::= { wardexTest 1 }

wdxTable OBJECT-TYPE
    SYNTAX      SEQUENCE OF WdxEntry
    MAX-ACCESS  not-accessible
    STATUS      current
    DESCRIPTION "The table."
    ::= { wardexTest 2 }

wdxEntry OBJECT-TYPE
    SYNTAX      WdxEntry
    MAX-ACCESS  not-accessible
    STATUS      current
    DESCRIPTION "A row."
    INDEX       { wdxIndex }
    ::= { wdxTable 1 }

WdxEntry ::= SEQUENCE { wdxIndex INTEGER, wdxState INTEGER }

wdxIndex OBJECT-TYPE
    SYNTAX      INTEGER (1..100)
    MAX-ACCESS  read-only
    STATUS      current
    DESCRIPTION "The index."
    ::= { wdxEntry 1 }

wdxState OBJECT-TYPE
    SYNTAX      INTEGER { up(1), down(2) }
    MAX-ACCESS  read-only
    STATUS      current
    DESCRIPTION "The state."
    ::= { wdxEntry 2 }
END
)";

const char* const kLateMib = R"(WARDEX-LATE-MIB DEFINITIONS ::= BEGIN
IMPORTS enterprises FROM SNMPv2-SMI;
wardexLate OBJECT IDENTIFIER ::= { enterprises 58348 }
END
)";

// Makes the folders on the way and replaces a file already there. The file is closed on return, so
// a load started next reads all of it.
void write(const std::string& path, const std::string& text)
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path) << text;
}

// What snmptranslate makes of name with only the MIB folders given: the
// numeric OID as numbers.
Oid translate(const std::string& folders, const std::string& name)
{
	// The empty MIBS and the configuration path that does not exist keep the machine's own modules
	// out, and "-m ALL" reads each module in the folders, which are separated by colons. The
	// answer then rests on the same files as the server's.
	std::string out = wardex::test::shellCommand(
		"MIBS= MIBDIRS='" + folders + "' SNMPCONFPATH=/nonexistent snmptranslate -m ALL -On '" + name + "'")
						  .output;
	// Its complaints about the module's missing import go to the same stream.
	std::istringstream lines(out);
	// With "-On" the answer is the line that starts with a dot, as in ".1.3.6.1.4.1"; other lines
	// are passed over.
	for (std::string line; std::getline(lines, line);)
		if (!line.empty() && line[0] == '.')
			return OidKey::parse(line).components;
	// No answer from the tool gives an empty OID, which equals no loaded node's OID, so a
	// comparison with one fails instead of passing by chance.
	return {};
}

// Gives each test a file store in a folder of its own and the three maps that work on it. A test
// writes its MIB files first and then calls start(), which returns when the first load is over.
class MibLoad : public maptest::MapTest {
protected:
	MibLoad()
	{
		files = root.path() + "/data/files/";
		packaged = root.path() + "/pckg/wardex/files";
		fs::create_directories(files);
		fs::create_directories(packaged);
		// What a test writes under packaged shows up in the store below default/, so one load
		// covers both folders. The name is simply appended, which needs the slash at the end of
		// files.
		fs::create_directory_symlink(packaged, files + "default");
		common.filesFolder().set(files);
		common.dataDirectory = root.path() + "/data/";
		mapServices.directory = &directory;
		// These ids are the numbers that Directory::findMap() answers to.
		fileMap->id = 5;
		nodes->id = 53;
	}
	~MibLoad() override
	{
		// Both maps stop here, while the runner, the directory and the folder still exist; the
		// members are destroyed only after this body.
		nodes->stop();
		fileMap->stop();
	}

	// Starts both maps, then the first load as the server runs it.
	void start()
	{
		fileMap->init();
		nodes->init();
		// init() alone must load no nodes; the load begins with loadFirst().
		EXPECT_EQ(nodes->size(), 0u);
		nodes->loadFirst();
		finishLoad();
	}
	// The library parses on a thread of its own and the nodes are made a
	// slice per turn: turns until the load is done.
	void finishLoad()
	{
		// The limit ends the loop for a load that never finishes, and the expectations after it
		// then report the failure.
		for (int i = 0; i < 100000 && nodes->loading(); i++)
			runner.step(true);
	}
	// Runs a fixed number of turns whether or not a load is going on, so that a change in the
	// store's folder can reach the nodes map before a test looks at reloadPending().
	void settle()
	{
		for (int i = 0; i < 50; i++)
			runner.step(false);
	}

	MibNode* node(const std::string& name) const { return static_cast<MibNode*>(nodes->findByName(name)); }
	MibModule* module(const std::string& name) const { return static_cast<MibModule*>(modules->findByName(name)); }
	// Climbs from the node to its top by parentID and puts each number in front: for internet the
	// list grows from {1} to {6, 1}, {3, 6, 1} and {1, 3, 6, 1}. The loop ends when find() gives
	// null for the parent of the top node.
	Oid oidOf(const MibNode* n) const
	{
		Oid oid;
		for (; n; n = static_cast<MibNode*>(nodes->find(n->parentID)))
			oid.insert(oid.begin(), n->oid);
		return oid;
	}

	// Lets the maps find one another by number. The pointers own nothing; the fixture's references
	// keep the maps alive.
	struct Directory : MapDirectory {
		AMsgMap* findMap(uint32_t number) override
		{
			return number == 5 ? files : number == 53 ? nodes : number == 54 ? modules : nullptr;
		}
		AMsgMap* files = nullptr;
		AMsgMap* nodes = nullptr;
		AMsgMap* modules = nullptr;
	} directory;
	// Declared before the maps, so that it is destroyed after them and the folder outlasts their
	// use of it.
	wardex::test::TestRoot root;
	zt::ThinRunner runner;
	zt::LogCapture log;
	std::string files;
	std::string packaged;
	ref<SrvFiles> fileMap{served(new SrvFiles)};
	ref<SrvMibNodes> nodes{served(new SrvMibNodes)};
	ref<MibModules> modules{served(new MibModules)};
	// Fills the directory as a member initializer, which runs after the three references above it
	// and before the constructor's body. It has to stay below them, since members are initialized
	// in the order of their declaration.
	bool wired = [this] {
		directory.files = fileMap.get();
		directory.nodes = nodes.get();
		directory.modules = modules.get();
		return true;
	}();
};

TEST_F(MibLoad, ModulesAndNodesOfTheFileStore)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	start();
	EXPECT_TRUE(log.contains("load mibs done"));

	ASSERT_NE(module("SNMPv2-SMI"), nullptr);
	MibModule* test = module("WARDEX-TEST-MIB");
	ASSERT_NE(test, nullptr);
	// Only a module that was loaded has an id to list here; the import from the module without a
	// file is kept as text, with the symbol in brackets.
	EXPECT_EQ(test->importIDs, std::vector<uint32_t>{module("SNMPv2-SMI")->id});
	EXPECT_EQ(test->missingImports, "WARDEX-GHOST-MIB (wdxGhost)");

	// Every child names its parent and is among its parent's children.
	size_t count = 0;
	// Checks the links in both directions: a child in a list must point back to this node, and
	// this node must be in its parent's list. A node with BADID as parent is a top and has no list
	// to be in.
	for (BaseObject* o = nodes->next(nullptr); o; o = nodes->next(o), ++count) {
		auto* n = static_cast<MibNode*>(o);
		for (uint32_t child : n->childrenIDs)
			EXPECT_EQ(static_cast<MibNode*>(nodes->find(child))->parentID, n->id) << n->name;
		if (n->parentID != BADID) {
			auto* parent = static_cast<MibNode*>(nodes->find(n->parentID));
			ASSERT_NE(parent, nullptr);
			EXPECT_NE(std::find(parent->childrenIDs.begin(), parent->childrenIDs.end(), n->id),
				parent->childrenIDs.end());
		}
	}
	// The two files define 7 and 6 nodes, 13 together, so a load that lost one of them altogether
	// could not pass.
	EXPECT_GT(count, 12u);

	MibNode* entry = node("wdxEntry");
	ASSERT_NE(entry, nullptr);
	// The INDEX clause names a column that is defined further down in the file, so it can be
	// turned into an id only once that node exists.
	EXPECT_EQ(entry->indexes, std::vector<uint32_t>{node("wdxIndex")->id});
	// enumStrings and enumIDs run in parallel: "up" goes with 1 and "down" with 2.
	EXPECT_EQ(node("wdxState")->enumStrings, (std::vector<std::string>{"up", "down"}));
	EXPECT_EQ(node("wdxState")->enumIDs, (std::vector<uint32_t>{1, 2}));
	// A range is stored flat, the lower bound followed by the upper.
	EXPECT_EQ(node("wdxIndex")->ranges, (std::vector<uint32_t>{1, 100}));
	// The line break of the description stays, and the indentation of the continued line goes.
	EXPECT_EQ(node("wdxName")->description, "The name.\nIndented continuation.");
	EXPECT_EQ(node("wdxName")->moduleIDs, std::vector<uint32_t>{test->id});

	// The same numbers as net-snmp's own tool reads from the same files.
	const std::pair<const char*, const char*> sample[] = {{"WARDEX-TEST-MIB", "wdxName"},
		{"WARDEX-TEST-MIB", "wdxEntry"}, {"WARDEX-TEST-MIB", "wdxState"}, {"SNMPv2-SMI", "enterprises"},
		{"SNMPv2-SMI", "mib-2"}};
	// The name is given to the tool with its module in front, as in WARDEX-TEST-MIB::wdxName,
	// while the server's side is the climb through the parents, so a wrong parent shows up as well
	// as a wrong number.
	for (const auto& [mib, name] : sample)
		EXPECT_EQ(oidOf(node(name)), translate(packaged + ":" + files, std::string(mib) + "::" + name)) << name;
}

TEST_F(MibLoad, DenseNamesSkipChainsOfSingleChildren)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	start();
	// org has one child, so it gets no dense name and is passed on to the next node that does not
	// have exactly one.
	EXPECT_EQ(node("org")->denseName, "");
	EXPECT_EQ(node("org")->denseParentID, BADID);
	// internet has two children, mgmt and private, so the chain ends here and its name takes in
	// iso, org and dod.
	EXPECT_EQ(node("internet")->denseName, "iso.org.dod.internet");
	EXPECT_EQ(node("mgmt")->denseName, "");
	// A leaf ends a chain too. mib-2 takes in mgmt, and its dense parent is internet, the nearest
	// node above with a dense name.
	EXPECT_EQ(node("mib-2")->denseName, "mgmt.mib-2");
	EXPECT_EQ(node("mib-2")->denseParentID, node("internet")->id);
	EXPECT_EQ(node("wdxTable")->denseName, "");
	EXPECT_EQ(node("wdxEntry")->denseName, "wdxTable.wdxEntry") << "a table's single entry joins its name";
	// The dense parent skips wdxTable and is wardexTest, which has two children.
	EXPECT_EQ(node("wdxEntry")->denseParentID, node("wardexTest")->id);
}

TEST_F(MibLoad, OidTextsWithTheLoadedNames)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	start();
	// Nothing is named 99 below dod, so from there on the numbers are written as they are.
	EXPECT_EQ(oidToText({1, 3, 6, 99, 5}, nodes.get()), "iso.org.dod.99.5");
	// The last 7 is an instance and has no node, so it stays a number after the column's name.
	EXPECT_EQ(oidToText({1, 3, 6, 1, 4, 1, 58347, 2, 1, 2, 7}, nodes.get()),
		"iso.org.dod.internet.private.enterprises.wardexTest.wdxTable.wdxEntry.wdxState.7");
	Oid byNumbers, mixed;
	ASSERT_TRUE(parseOid("iso.3.6.1.4.1.58347.1.0", byNumbers, nodes.get()));
	// Names may follow numbers: enterprises is looked up below 1.3.6.1.4, and the closing 0 is
	// taken as a number again.
	ASSERT_TRUE(parseOid("1.3.6.1.4.enterprises.wardexTest.wdxName.0", mixed, nodes.get()));
	EXPECT_EQ(byNumbers, (Oid{1, 3, 6, 1, 4, 1, 58347, 1, 0}));
	EXPECT_EQ(mixed, byNumbers);
	Oid ignored;
	EXPECT_FALSE(parseOid("iso.3", ignored, nullptr)) << "names need the MIB nodes";
	// An empty part between two dots makes the whole text invalid.
	EXPECT_FALSE(parseOid("1..3", ignored, nodes.get()));
	// The loop adds 127 parts to the first, which makes 128, the most that parseOid() takes; one
	// more is refused.
	std::string longest = "1";
	for (int i = 1; i < 128; ++i)
		longest += ".1";
	EXPECT_TRUE(parseOid(longest, ignored, nodes.get()));
	EXPECT_EQ(ignored.size(), 128u);
	EXPECT_FALSE(parseOid(longest + ".1", ignored, nodes.get()));
}

TEST_F(MibLoad, TheNodeThatDescribesAValue)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	start();
	// This is the column without an instance; the value asked for first is row 7 of it.
	const Oid state = {1, 3, 6, 1, 4, 1, 58347, 2, 1, 2};
	EXPECT_EQ(mibNodeForOid(*nodes, state + Oid{7}), node("wdxState")) << "the instance index is left over";
	// The 0 of a scalar is left over in the same way as a row's index.
	EXPECT_EQ(mibNodeForOid(*nodes, {1, 3, 6, 1, 4, 1, 58347, 1, 0}), node("wdxName"));
	// The path ends at private, and the nodes down to it are plain identifiers without an access,
	// so none of them describes a value.
	EXPECT_EQ(mibNodeForOid(*nodes, {1, 3, 6, 1, 4}), nullptr) << "no accessible object on the way";
	EXPECT_EQ(mibNodeForOid(*nodes, {}), nullptr);
	EXPECT_EQ(mibNodeForOid(*nodes, {7, 1}), nullptr);
	// Without a parent the number is looked up among the top nodes, where 1 is iso.
	EXPECT_EQ(mibChildByNumber(*nodes, nullptr, 1), node("iso"));
}

TEST_F(MibLoad, AMibFileCopiedIntoTheStoreReloadsThreeSecondsLater)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	start();
	// The id is kept to tell a rebuilt tree from one that was only added to.
	uint32_t before = node("enterprises")->id;
	ASSERT_EQ(module("WARDEX-LATE-MIB"), nullptr);
	write(files + "WARDEX-LATE-MIB.txt", kLateMib);
	// The new file has to be noticed before the clock moves, because the delay runs from the
	// notice.
	settle();
	EXPECT_TRUE(nodes->reloadPending());
	// The delay is approached in two steps, so that both a reload that comes too early and one
	// that comes too late fail the test.
	clock.advance(SrvMibNodes::kReloadDelayMs - 1);
	EXPECT_EQ(module("WARDEX-LATE-MIB"), nullptr);
	clock.advance(1);
	finishLoad();
	ASSERT_NE(module("WARDEX-LATE-MIB"), nullptr);
	ASSERT_NE(node("wardexLate"), nullptr);
	EXPECT_NE(node("enterprises")->id, before) << "a reload builds every node anew";
}

// Names are resolved against a whole tree while a reload goes on: at every
// turn of the loop the old nodes or the new ones are there. A reload asked
// for during a load follows it and reads the files as they are then.
TEST_F(MibLoad, TheOldTreeStaysUntilTheNewOneIsBuiltAndAReloadDuringALoadFollowsIt)
{
	write(packaged + "/SNMPv2-SMI.txt", kSmi);
	start();
	const uint32_t before = node("enterprises")->id;
	write(files + "WARDEX-LATE-MIB.txt", kLateMib);
	// Asked for directly, a reload starts at once and does not wait for the delay that follows a
	// change of files.
	nodes->reload();
	ASSERT_TRUE(nodes->loading());
	// Written after the first reload has begun, so the request after it may not be dropped or
	// merged into the load under way.
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	nodes->reload();
	size_t turns = 0;
	// loading() stays true from the first reload into the second, so one loop covers both and the
	// change between them. The checks inside run after every turn, because a gap of a single turn
	// without nodes would otherwise go unseen.
	for (; turns < 100000 && nodes->loading(); turns++) {
		runner.step(true);
		ASSERT_NE(node("enterprises"), nullptr) << "turn " << turns;
		ASSERT_NE(module("SNMPv2-SMI"), nullptr) << "turn " << turns;
	}
	EXPECT_FALSE(nodes->loading());
	EXPECT_NE(node("enterprises")->id, before);
	EXPECT_NE(node("wardexLate"), nullptr);
	EXPECT_NE(node("wardexTest"), nullptr) << "the second reload read the file written during the first";
	// The import must carry the id of the SNMPv2-SMI module that is in the map now; an id kept
	// from an earlier load would differ.
	EXPECT_EQ(module("WARDEX-TEST-MIB")->importIDs, std::vector<uint32_t>{module("SNMPv2-SMI")->id})
		<< "no module of the old tree is left for the new to name";
	std::vector<std::string> said = log.lines(zt::LogLevel::Info);
	// Three counts the load in start() and the two reloads. The clock is not moved in this test,
	// so the delayed reload that the new files ask for does not add a fourth.
	EXPECT_EQ(std::count_if(said.begin(), said.end(),
				  [](const std::string& line) { return line.find("load mibs done") != std::string::npos; }),
		3)
		<< "the first load and two";
}

TEST_F(MibLoad, StandardModulesAlsoComeFromThePackagesMibFolder)
{
	write(root.path() + kPackageMibFolder + "/SNMPv2-SMI.txt", kSmi);
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	start();
	ASSERT_NE(module("SNMPv2-SMI"), nullptr);
	// The import is resolved between two places: the standard module lies in the package's folder
	// and the module that needs it in the store.
	EXPECT_EQ(module("WARDEX-TEST-MIB")->importIDs, std::vector<uint32_t>{module("SNMPv2-SMI")->id});
	EXPECT_EQ(fileMap->findByName("SNMPv2-SMI.txt"), nullptr) << "the package's modules are no files of the store";
}

// What the library says while it reads a MIB file (here, one that names a
// node of a module nobody loaded) is in the server's log, as lines of the
// log, and nothing goes to standard error.
TEST_F(MibLoad, WhatTheLibrarySaysGoesToTheLog)
{
	write(files + "WARDEX-TEST-MIB.mib", kTestMib);
	// The store's default link now points to nothing, so the load also has to get past a folder
	// that is gone.
	fs::remove_all(packaged);
	// The capture starts before the load and is read right after it, so it holds whatever is
	// written to standard error in between.
	testing::internal::CaptureStderr();
	start();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	std::vector<std::string> said = log.lines(zt::LogLevel::Warning);
	// rfind() from position 0 asks whether the line starts with the prefix, which shows that the
	// library's text came through the server's own log line.
	EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& line) {
		return line.rfind("Mib Nodes: ", 0) == 0 && line.find("Undefined identifier: enterprises") != std::string::npos;
	})) << log.text();
	EXPECT_TRUE(log.contains("load mibs done"));
	EXPECT_NE(module("WARDEX-TEST-MIB"), nullptr) << "the folder's other files load as before";
}

TEST_F(MibLoad, AMissingStandardModuleIsSkipped)
{
	// With an empty store and no package folder every standard module is missing; the load must
	// still come to its end.
	start();
	EXPECT_TRUE(log.contains("no standard module IF-MIB"));
	EXPECT_TRUE(log.contains("load mibs done"));
}

// The standard modules as the setup script installs them, when it could.
TEST(StandardMibs, TheTreeAgreesWithSnmptranslate)
{
	const std::string installed = "/usr/local/share/wardex/mibs";
	if (!fs::exists(installed + "/IF-MIB.txt"))
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	Common common;
	wardex::test::TestRoot root;
	ref<MibNodes> nodes(new MibNodes);
	ref<MibModules> modules(new MibModules);
	MibFileSet set;
	// Only modules whose file is there are passed on, so an installation with some of the texts
	// missing can still run the test.
	for (const char* name : standardMibModules())
		if (fs::exists(installed + "/" + name + ".txt"))
			set.standardPaths.push_back(installed + "/" + name + ".txt");
	set.mibDirectory = installed;
	set.stateDirectory = root.path();
	// Here the tree is built by a direct call, without the maps' turns and timers, and the ids of
	// the top nodes come back.
	std::vector<uint32_t> tops = loadMibTree(*nodes, *modules, set);
	EXPECT_FALSE(tops.empty());
	for (const char* name : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-MIB", "IF-MIB", "IANAifType-MIB"})
		EXPECT_NE(modules->findByName(name), nullptr) << name;
	// Each name makes a round trip: the tool gives the numbers, oidToText() turns them into names,
	// and parseOid() must get the same numbers back.
	for (const char* name : {"IF-MIB::ifDescr", "IF-MIB::ifHCInOctets", "SNMPv2-MIB::sysName", "IF-MIB::ifXEntry"}) {
		Oid expected = translate(installed, name);
		ASSERT_FALSE(expected.empty()) << name;
		Oid parsed;
		// Cuts off the module, so "IF-MIB::ifDescr" gives "ifDescr", which must also be the last
		// part of the text that oidToText() makes.
		std::string label = std::string(name).substr(std::string(name).find("::") + 2);
		ASSERT_TRUE(parseOid(oidToText(expected, nodes.get()), parsed, nodes.get())) << name;
		EXPECT_EQ(parsed, expected) << name;
		EXPECT_EQ(oidToText(expected, nodes.get()).substr(oidToText(expected, nodes.get()).rfind('.') + 1), label);
	}
	Oid sysName;
	// system and sysName stand for 1 and 5 below mib-2, between plain numbers on either side.
	ASSERT_TRUE(parseOid("1.3.6.1.2.1.system.sysName.0", sysName, nodes.get()));
	EXPECT_EQ(sysName, (Oid{1, 3, 6, 1, 2, 1, 1, 5, 0}));
}

}  // namespace
