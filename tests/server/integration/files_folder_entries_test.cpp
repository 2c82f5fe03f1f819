// What lies in the data directory's files/ and is no plain file or folder,
// against courierd, talmord and wardex driven through ztc: a FIFO named like
// a package or a MIB file, and a link to a large folder outside. The server
// goes on answering, stops on SIGTERM, keeps what it acknowledged before,
// and loads a MIB file copied in afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/kitbag/version.h"
#include "tests/server/integration/file_fields.h"
#include "tests/server/integration/map_items_fixture.h"
#include "tests/server/integration/map_paths.h"
#include "tests/support/package_signer.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FilesFolderEntries : public MapItemsFixture {
protected:
	std::string files() { return dataDir() + "/files/"; }
	// How many objects the map at path holds; BADID when it does not answer.
	uint32_t count(const char* path)
	{
		ZtcResult r = ztc({path, "--cmd", std::to_string(zt::CMD_COUNT)});
		return r.status == 0 ? r.reply.get<uint32_t>(zt::OBJ_COUNT) : zt::BADID;
	}
	// The File whose path below files/ is fullName; an empty message when none.
	zt::message fileNamed(const std::string& fullName)
	{
		for (const zt::message& item : pagedItems(kFiles, 0x7))
			if (item.get<std::string>(kFileFullName) == fullName)
				return item;
		return {};
	}
	static std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
	void restart()
	{
		EXPECT_EQ(wardex->stop(), 0) << "SIGTERM ends the server";
		wardex = startWardex();
		ASSERT_TRUE(wardex);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}
};

// A FIFO named *.tpk held the server in its open: nobody was answered, a
// SIGTERM did nothing, and what it had acknowledged was never committed. A
// FIFO named *.mib held the MIB loader, and the stop that waited for it,
// for good. A link to /usr/share made every file there an object while the
// server answered nobody. A link to a file outside showed that file's size
// and times to every reader, and one to a package made a Version of it; a
// dangling link got an object with a new id at every start. A FIFO moved
// over a file under its name must take the file's object along, and only
// the top "default" is the package's own folder, followed.
TEST_F(FilesFolderEntries, WhatIsNoPlainFileOrFolderHoldsNothingUp)
{
	if (::access("/usr/local/share/wardex/mibs/SNMPv2-SMI.txt", R_OK) != 0)
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	const std::string outside = root().path() + "/outside";
	fs::create_directories(outside + "/many");
	for (int i = 0; i < 5000; i++)
		std::ofstream(outside + "/many/f" + std::to_string(i));
	std::ofstream(outside + "/secret.txt") << std::string(4321, 's');
	std::ofstream(outside + "/package.tpk")
		<< signedPackageFile("outside", zt::makeVersion(8, 7, zt::ReleaseKind::Final, 0), "mipsel", 100);
	auto linkTo = [](const std::string& target) {
		return [target](const std::string& path) { return ::symlink(target.c_str(), path.c_str()) == 0; };
	};
	const struct {
		const char* name;
		std::function<bool(const std::string& path)> place;
		uint32_t objects;    // how many objects the entry adds (a link shows as what it is, not followed)
		std::string logged;  // what the log says of it
	} cases[] = {
		{"trap.tpk", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, 0,
			"passed over " + files() + "trap.tpk: not a plain file or folder"},
		{"trap.mib", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, 0,
			"passed over " + files() + "trap.mib: not a plain file or folder"},
		{"share", linkTo(outside + "/many"), 1, "not following the link share"},
		{"shadowlink.txt", linkTo(outside + "/secret.txt"), 1,
			"not following the link shadowlink.txt: it leads out of the files area"},
		{"linked.tpk", linkTo(outside + "/package.tpk"), 1,
			"not following the link linked.tpk: it leads out of the files area"},
		{"dangling.txt", linkTo(outside + "/nothing.txt"), 1,
			"not following the link dangling.txt: it leads out of the files area, or nowhere"},
		{"sub/default",
			[&](const std::string& path) {
				return ::mkdir(parentOf(path).c_str(), 0777) == 0 && linkTo(outside + "/many")(path);
			},
			2, "not following the link sub/default"},
		{"over.tpk",
			[&](const std::string& path) {
				std::ofstream(path) << "a file first";
				if (waitFor(kFiles, "over.tpk", 20s) == zt::BADID)
					return false;
				return ::mkfifo((path + ".fifo").c_str(), 0600) == 0 &&
					::rename((path + ".fifo").c_str(), path.c_str()) == 0;
			},
			0, "passed over " + files() + "over.tpk: not a plain file or folder"},
	};
	int round = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		round++;
		const std::string tag = std::to_string(round);
		const uint32_t group = addGroup("acknowledged before " + tag);
		ASSERT_NE(group, zt::BADID);
		const uint32_t before = count(kFiles);
		ASSERT_TRUE(c.place(files() + c.name));
		// The watcher reports in order: once the file made after the entry
		// has its object, the entry was dealt with.
		std::ofstream(files() + "after" + tag + ".txt") << "x";
		ASSERT_NE(waitFor(kFiles, "after" + tag + ".txt", 20s), zt::BADID) << wardex->report();
		EXPECT_EQ(count(kFiles), before + c.objects + 1) << "nothing behind the entry became an object";
		EXPECT_NE(wardex->log().find(c.logged), std::string::npos) << wardex->report();
		const zt::message shown = fileNamed(c.name);
		if (c.objects == 1)
			EXPECT_EQ(shown.get<uint32_t>(kFileSize), 0u) << "nothing outside is measured";

		ASSERT_NO_FATAL_FAILURE(restart());
		EXPECT_EQ(groupName(group), "acknowledged before " + tag);
		EXPECT_EQ(count(kFiles), before + c.objects + 1);
		EXPECT_EQ(fileNamed(c.name).get<uint32_t>(zt::OBJ_ID), shown.get<uint32_t>(zt::OBJ_ID))
			<< "an entry keeps its object across a start";

		const std::string module = "WARDEX-AFTER-" + tag + "-MIB";
		std::ofstream(files() + "after" + tag + ".mib")
			<< module
			<< " DEFINITIONS ::= BEGIN\n"
			   "IMPORTS enterprises FROM SNMPv2-SMI;\n"
			   "wardexAfter"
			<< tag << " OBJECT IDENTIFIER ::= { enterprises " << 99990 + round << " }\nEND\n";
		EXPECT_NE(waitFor(kMibModules, module, 60s), zt::BADID)
			<< "a MIB file copied in afterwards loads" << wardex->report();
	}
	EXPECT_EQ(count(kVersions), 0u) << "no package outside the files area was read";
}

// A package appended to while it was read was read again at every write:
// with a header that claims much, a whole core for as long as the writes
// went on. Read once it settles, its object changes once, with its last size.
TEST_F(FilesFolderEntries, AFileWrittenToForAWhileIsReadOnceItSettles)
{
	auto watcher = connectClient();
	ASSERT_TRUE(watcher);
	auto subscribed = watcher->call({103, 5}, zt::CMD_SUBSCRIBE);
	ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));
	const std::string path = files() + "growing.tpk";
	std::ofstream(path) << signedPackageFile("growing", zt::makeVersion(1, 2, zt::ReleaseKind::Final, 0), "mipsel", 10);
	const uint32_t id = waitFor(kFiles, "growing.tpk", 20s);
	ASSERT_NE(id, zt::BADID) << wardex->report();
	// Each write well apart from the next, as a slow copy's are: the
	// watcher sees every one.
	constexpr int kWrites = 30;
	for (int i = 0; i < kWrites; i++) {
		std::ofstream(path, std::ios::app) << std::string(100, 'z');
		std::this_thread::sleep_for(150ms);
	}
	const uint32_t finalSize = uint32_t(fs::file_size(path));
	// The changes told of it, up to the one that carries its last size.
	int told = 0;
	bool settled = false;
	while (!settled) {
		auto notice = watcher->receive(30s);
		ASSERT_TRUE(notice) << "its last size was told within 30 s" << wardex->report();
		for (const zt::message& item : notice->get<std::vector<zt::message>>(zt::OBJ_ITEMS)) {
			if (item.get<uint32_t>(zt::OBJ_ID) != id)
				continue;
			told++;
			settled = settled || item.get<uint32_t>(kFileSize) == finalSize;
		}
	}
	EXPECT_LE(told, 5) << "read once it settled, not at each of the " << kWrites << " writes";
}

}  // namespace
}  // namespace wardex::test
