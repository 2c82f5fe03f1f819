// File rows that name paths out of the files folder, by every road a row
// comes by, against courierd, talmord, wardex and a stand-in router driven
// through ztc: an XML export's Files without content, an archive whose
// database names such paths, and a stored row changed while the server was
// down. None of them becomes a File: nothing outside is shown, loaded as a
// MIB module, counted as a Version or sent to a router, and nothing outside
// is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kitbag/version.h"
#include "tests/server/backup/backup_test_files.h"
#include "tests/server/integration/file_fields.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/router_links_fixture.h"
#include "tests/support/hex.h"
#include "tests/support/log_files.h"
#include "tests/support/package_signer.h"
#include "tests/support/shell_command.h"
#include "tests/support/sqlite_cli.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using backuptest::inOrder;

constexpr uint32_t kTalUpgradeStatus = 0x101F67;
constexpr uint32_t kUpgradeVersion = 0x100405;
constexpr const char* kOutsideVersion = "8.8";
// Each entry of the folder outside, by the name its File is given below it.
const char* const kOutsideEntries[] = {"x.mib", "x.txt", "x.tpk", "folder"};

class FilePathsGateTest : public RouterLinksTest {
protected:
	void SetUp() override
	{
		RouterLinksTest::SetUp();
		if (HasFatalFailure())
			return;
		if (::access("/usr/local/share/wardex/mibs/SNMPv2-SMI.txt", R_OK) != 0)
			GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
		const std::map<std::string, std::string> contents = {
			{"x.mib", mibText("OUTSIDE-GATE-MIB", 99901)},
			{"x.txt", mibText("OUTSIDE-GATE-TXT-MIB", 99902)},
			{"x.tpk", signedPackageFile("talmor-x", zt::makeVersion(8, 8, zt::ReleaseKind::Final, 0), "mipsel", 100)},
			{"folder/inner.txt", "inner"},
		};
		for (const auto& [name, bytes] : contents)
			ASSERT_TRUE(root().writeFile("/flash/user/data/outside-of-files/" + name, bytes));
		outsideBefore = outsideNow();
		watcher = connectClient();
		ASSERT_TRUE(watcher);
		auto subscribed = watcher->call({103, 100}, zt::CMD_SUBSCRIBE);
		ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));
	}

	static std::string mibText(const std::string& module, int number)
	{
		return module + " DEFINITIONS ::= BEGIN\nIMPORTS enterprises FROM SNMPv2-SMI;\nnode" + std::to_string(number) +
			" OBJECT IDENTIFIER ::= { enterprises " + std::to_string(number) + " }\nEND\n";
	}
	std::string outside() { return dataDir() + "/outside-of-files/"; }
	std::string files() { return dataDir() + "/files/"; }
	// Every entry below the folder outside with its bytes and times.
	std::map<std::string, std::string> outsideNow()
	{
		std::map<std::string, std::string> seen;
		for (const auto& entry : fs::recursive_directory_iterator(outside())) {
			struct stat st;
			::lstat(entry.path().c_str(), &st);
			seen[entry.path().string()] = (entry.is_regular_file() ? fileText(entry.path()) : "(folder)") + " " +
				std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
		}
		return seen;
	}

	std::vector<std::string> statesUntil(const std::string& last) { return backuptest::statesUntil(*watcher, last); }
	// A settings job (1 export, 2 import) on a user file, followed to "running".
	std::vector<std::string> job(uint32_t number, const std::string& file)
	{
		ZtcResult r = ztc({kSettings, "--cmd", std::to_string(number), R"({"0x100001": {"str": ")" + file + R"("}})"});
		EXPECT_EQ(r.status, 0) << r.out;
		return statesUntil("running");
	}
	// What the import's state says of n refused objects of what.
	std::string refusedState(const std::string& refused, const std::string& file)
	{
		return "import done: " + refused + ": wardex.log says why, after \"import backup " + user(file) + "\"";
	}

	// No File's path leaves the files folder, nothing outside is a MIB module
	// or a Version, and an upgrade to the outside package's version is refused.
	void expectNothingFromOutside(uint32_t router)
	{
		for (const zt::message& item : pagedItems(kFiles, 0x7)) {
			const std::string name = item.get<std::string>(zt::OBJ_NAME);
			const std::string fullName = item.get<std::string>(kFileFullName);
			EXPECT_EQ(name.find('/'), std::string::npos) << name;
			EXPECT_EQ(fullName.find(".."), std::string::npos) << fullName;
		}
		for (const zt::message& version : pagedItems(kVersions, 0x7))
			EXPECT_NE(version.get<std::string>(zt::OBJ_NAME), kOutsideVersion);
		// A load that read what the store names now: a module copied in
		// afterwards has loaded.
		static int loads = 0;
		const std::string module = "AFTER-GATE-" + std::to_string(++loads) + "-MIB";
		ASSERT_TRUE(root().writeFile("/flash/user/data/files/after" + std::to_string(loads) + ".mib",
			mibText(module, 99910 + loads)));
		ASSERT_TRUE(eventually(
			[&] {
				std::set<std::string> modules;
				for (const zt::message& item : pagedItems(kMibModules, 0x7))
					modules.insert(item.get<std::string>(zt::OBJ_NAME));
				EXPECT_EQ(modules.count("OUTSIDE-GATE-MIB"), 0u);
				EXPECT_EQ(modules.count("OUTSIDE-GATE-TXT-MIB"), 0u);
				return modules.count(module) == 1;
			},
			60s, 200ms))
			<< wardex->report();
		if (router != zt::BADID) {
			const std::string refusal = std::string(kOutsideVersion) +
				" not available for mipsle: no package file of it in the files store";
			std::string status;
			EXPECT_TRUE(eventually([&] {
				ZtcResult answer = ztc({kDevices, "--cmd", "8",
					"{" + u32Field(zt::OBJ_ID, router) + ", " + strField(kUpgradeVersion, kOutsideVersion) + "}"});
				status = deviceNow(router).get<std::string>(kTalUpgradeStatus);
				return answer.status == 0 && status == refusal;
			})) << status;
		}
		EXPECT_EQ(outsideNow(), outsideBefore) << "nothing outside is touched";
		for (const char* name : kOutsideEntries)
			EXPECT_FALSE(fs::exists(files() + name)) << name;
	}
	void restartWardex()
	{
		ASSERT_EQ(wardex->stop(), 0) << "SIGTERM ends the server";
		wardex = startWardex();
		ASSERT_TRUE(wardex);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}
	// A linked stand-in router that runs talmor-x on mipsle.
	uint32_t linkedRouter(std::unique_ptr<StandInRouter>& r)
	{
		r = router(1, "version 7.0\narch mipsle\npackage talmor-x\n");
		EXPECT_NE(r, nullptr);
		if (!r)
			return zt::BADID;
		uint32_t id = linked("rA", *r, "pw1");
		EXPECT_TRUE(eventually([&] { return deviceNow(id).get<std::string>(kTalPackages) == "talmor-x"; }));
		return id;
	}

	std::map<std::string, std::string> outsideBefore;
	std::unique_ptr<BusPeer> watcher;
};

// Files named out of the files folder without content were taken ("refused
// 1 of 3" counted only one with content): the outside MIB files became
// modules, the outside package a Version a router was upgraded to.
TEST_F(FilePathsGateTest, AnXmlExportsFilesNamedOutsideAreRefusedAndCounted)
{
	std::string xml = "<wardex>";
	uint32_t id = 30001;
	for (const char* name : kOutsideEntries)
		xml += "<File><sys-type>5</sys-type><sys-id>" + std::to_string(id++) +
			"</sys-id><sys-name>../outside-of-files/" + name + "</sys-name>" +
			(std::string(name) == "folder" ? "<type>11</type>" : "") + "</File>";
	xml += "<Device><sys-type>15</sys-type><sys-id>30010</sys-id><sys-name>kept</sys-name></Device></wardex>\n";
	ASSERT_TRUE(root().writeFile("/flash/user/outside.xml", xml));

	const std::string said = refusedState("refused 4 of 5 objects of the export", "outside.xml");
	std::vector<std::string> states = job(2, "outside.xml");
	EXPECT_TRUE(inOrder(states, {"importing", said, "running; " + said})) << ::testing::PrintToString(states);
	EXPECT_EQ(occurrences(wardex->log(), "refused: its path leaves the files folder"), 4u) << wardex->report();
	EXPECT_EQ(ztc({kDevices, "--cmd", kGetCommand, "{" + u32Field(zt::OBJ_ID, 30010) + "}"}).status, 0);
	// The import replaced the store: the router is added and linked now.
	std::unique_ptr<StandInRouter> r;
	const uint32_t router = linkedRouter(r);
	ASSERT_NO_FATAL_FAILURE(expectNothingFromOutside(router));
	ASSERT_NO_FATAL_FAILURE(restartWardex());
	expectNothingFromOutside(zt::BADID);
}

// An archive whose database named Files out of the files folder imported as
// "running" with nothing refused, and its rows then reached what they named.
TEST_F(FilePathsGateTest, AnArchivesFileRowsNamedOutsideAreRefusedAndCounted)
{
	std::unique_ptr<StandInRouter> r;
	const uint32_t router = linkedRouter(r);
	// Entries of the same names in files/, exported, then their rows made to
	// name the folder outside (seen from the staging folder as from the data
	// directory) and the entries left out of the archive. The folder's entry
	// inside is refused with it.
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/folder/inner.txt", "in"));
	for (const char* name : {"x.mib", "x.txt", "x.tpk"})
		ASSERT_TRUE(root().writeFile(std::string("/flash/user/data/files/") + name, "-- inside\n"));
	std::map<std::string, uint32_t> ids;
	ASSERT_TRUE(eventually([&] {
		for (const zt::message& item : pagedItems(kFiles, 0x7))
			ids[item.get<std::string>(kFileFullName)] = item.get<uint32_t>(zt::OBJ_ID);
		return ids.count("x.mib") && ids.count("x.txt") && ids.count("x.tpk") && ids.count("folder/inner.txt");
	}));
	EXPECT_TRUE(inOrder(job(1, "good.tar.gz"), {"export done", "running"}));
	const std::string mk = user("mk");
	ASSERT_EQ(shellCommand("mkdir -p '" + mk + "' && tar -C '" + mk + "' -xzf '" + user("good.tar.gz") + "'").status,
		0);
	for (const char* name : kOutsideEntries) {
		const uint32_t file = ids.at(name);
		std::string rowHex = sqliteCli(mk + "/wardex.db",
			"SELECT hex(obj) FROM objs WHERE id = " + std::to_string(file) + ";");
		rowHex.erase(rowHex.find_last_not_of('\n') + 1);
		zt::message row;
		ASSERT_EQ(row.parse(bytesFromHex(rowHex)), zt::ParseError::None) << name << ": " << rowHex;
		const std::string outsideName = std::string("../../data/outside-of-files/") + name;
		row.insert(zt::OBJ_NAME, outsideName);
		row.insert(kFileFullName, outsideName);
		ASSERT_EQ(
			sqliteCli(mk + "/wardex.db",
				"UPDATE objs SET obj = x'" + hexText(row.flatten()) + "' WHERE id = " + std::to_string(file) + ";"),
			"");
		fs::remove_all(mk + "/files/" + name);
	}
	ASSERT_EQ(shellCommand("tar -C '" + mk + "' -czf '" + user("outside.tar.gz") + "' wardex.db files").status, 0);

	const std::string said = refusedState("refused 5 File rows of the archive whose path leaves the files folder",
		"outside.tar.gz");
	std::vector<std::string> states = job(2, "outside.tar.gz");
	EXPECT_TRUE(inOrder(states, {"importing", said, "running; " + said})) << ::testing::PrintToString(states);
	ASSERT_NO_FATAL_FAILURE(expectNothingFromOutside(router));
	ASSERT_NO_FATAL_FAILURE(restartWardex());
	expectNothingFromOutside(zt::BADID);
}

// A stored row changed while the server was down to name a package outside:
// the start read it and made a Version of it.
TEST_F(FilePathsGateTest, AStoredRowNamingAPathOutsideIsDroppedAtStart)
{
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/x.tpk", "not a package"));
	uint32_t id = zt::BADID;
	ASSERT_TRUE(eventually([&] {
		for (const zt::message& item : pagedItems(kFiles, 0x7))
			if (item.get<std::string>(kFileFullName) == "x.tpk")
				id = item.get<uint32_t>(zt::OBJ_ID);
		return id != zt::BADID;
	}));
	ASSERT_EQ(wardex->stop(), 0);
	const std::string db = dataDir() + "/wardex.db";
	const std::string select = "SELECT hex(obj) FROM objs WHERE id = " + std::to_string(id) + ";";
	std::string rowHex = sqliteCli(db, select);
	rowHex.erase(rowHex.find_last_not_of('\n') + 1);
	zt::message row;
	ASSERT_EQ(row.parse(bytesFromHex(rowHex)), zt::ParseError::None) << rowHex;
	row.insert(zt::OBJ_NAME, std::string("../outside-of-files/x.tpk"));
	ASSERT_EQ(
		sqliteCli(db, "UPDATE objs SET obj = x'" + hexText(row.flatten()) + "' WHERE id = " + std::to_string(id) + ";"),
		"");
	fs::remove(files() + "x.tpk");

	wardex = startWardex();
	ASSERT_TRUE(wardex);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	EXPECT_EQ(occurrences(wardex->log(), "dropped: its path leaves the files folder"), 1u) << wardex->report();
	EXPECT_EQ(
		ztc({kFiles, "--cmd", kGetCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"}).reply.get<std::string>(zt::OBJ_NAME),
		"");
	EXPECT_TRUE(eventually([&] { return sqliteCli(db, select).empty(); })) << "the row is gone";
	expectNothingFromOutside(zt::BADID);
}

}  // namespace
}  // namespace wardex::test
