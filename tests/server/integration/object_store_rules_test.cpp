// Rules of the server's smaller maps as a client sees them, through ztc
// against courierd, talmord and wardex: one panel per administrator, files
// removed from disk with their objects, file names that cannot leave the
// files folder, files renamed and moved on disk with their objects,
// Versions that count package files, and a MIB file that reloads the MIB
// tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "archive/package_format.h"
#include "archive/package_writer.h"
#include "platform/courier/message_json.h"
#include "platform/kitbag/version.h"
#include "tests/server/integration/map_items_fixture.h"
#include "tests/server/integration/map_paths.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPanels = "103,59";
constexpr const char* kRemoveCommand = "0xfe0006";
constexpr uint32_t kOpenPanel = 3;
constexpr uint32_t kPanelIdKey = 0x10040c;
constexpr uint32_t kFileFullNameKey = 0x106979;  // File's fullName
constexpr uint32_t kFileParentKey = 0x10697a;    // File's parentID

class ObjectStoreRules : public MapItemsFixture {
protected:
	std::string files() { return dataDir() + "/files/"; }
	ZtcResult remove(const char* path, uint32_t id)
	{
		return ztc({path, "--cmd", kRemoveCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"});
	}
	void writeFile(const std::string& name, const std::string& text) { std::ofstream(files() + name) << text; }
	// A set of the File's fields (request text without braces).
	ZtcResult setFile(uint32_t id, const std::string& fields)
	{
		return ztc({kFiles, "--cmd", kSetCommand, "{" + u32Field(zt::OBJ_ID, id) + ", " + fields + "}"});
	}
	// The File's path below the files folder as the server serves it; "" when it has none.
	std::string fullName(uint32_t id)
	{
		ZtcResult r = ztc({kFiles, "--cmd", kGetCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"});
		return r.status == 0 ? r.reply.get<std::string>(kFileFullNameKey) : "";
	}
	void writePackage(const std::string& name, uint32_t version)
	{
		std::string header(32, '\0');
		header.replace(0, 7, "wardexp");
		for (int i = 0; i < 4; i++)
			header[16 + i] = char(version >> (8 * i));
		zt::PackageWriter writer(files() + name, false);
		writer.writePart(zt::kPartPackageHeader, header);
		writer.writePart(zt::kPartArchitecture, "arm");
	}
};

TEST_F(ObjectStoreRules, AnAdministratorKeepsOnePanel)
{
	const uint32_t first = ztc({kPanels, "--cmd", std::to_string(kOpenPanel)}).reply.get<uint32_t>(kPanelIdKey);
	const uint32_t again = ztc({kPanels, "--cmd", std::to_string(kOpenPanel)}).reply.get<uint32_t>(kPanelIdKey);
	EXPECT_NE(first, zt::BADID);
	EXPECT_EQ(again, first) << "the same user's next connection gets the same panel";
	EXPECT_EQ(items(kPanels).size(), 1u);
}

TEST_F(ObjectStoreRules, RemovingAFileRemovesItFromDisk)
{
	writeFile("notes.txt", "to be removed");
	const uint32_t id = waitFor(kFiles, "notes.txt");
	ASSERT_NE(id, zt::BADID);
	ZtcResult removed = remove(kFiles, id);
	EXPECT_EQ(removed.status, 0) << removed.out;
	EXPECT_FALSE(fs::exists(files() + "notes.txt"));
	EXPECT_EQ(names(kFiles).count("notes.txt"), 0u);
}

TEST_F(ObjectStoreRules, AFileCannotBeNamedOutOfTheFilesFolder)
{
	writeFile("keep.txt", "kept");
	const uint32_t id = waitFor(kFiles, "keep.txt");
	ASSERT_NE(id, zt::BADID);
	for (const char* name : {"..\\..\\escape.txt", "../escape.txt", "..", ""}) {
		ZtcResult renamed = ztc(
			{kFiles, "--cmd", kSetCommand, "{" + u32Field(zt::OBJ_ID, id) + ", " + strField(zt::OBJ_NAME, name) + "}"});
		EXPECT_EQ(renamed.status, 1) << name << ": " << renamed.out;
		EXPECT_NE(renamed.reply.get<std::string>(zt::SYS_ERROR_TEXT).find("bad file name"), std::string::npos)
			<< renamed.out;
	}
	EXPECT_EQ(names(kFiles).count("keep.txt"), 1u);
	EXPECT_TRUE(fs::exists(files() + "keep.txt"));
}

TEST_F(ObjectStoreRules, ARenamedFileKeepsItsIdAndNewNameAcrossARestart)
{
	writeFile("draft.txt", "the user's text");
	fs::create_directory(files() + "docs");
	const uint32_t id = waitFor(kFiles, "draft.txt");
	const uint32_t docs = waitFor(kFiles, "docs");
	ASSERT_NE(id, zt::BADID);
	ASSERT_NE(docs, zt::BADID);

	ZtcResult renamed = setFile(id, strField(zt::OBJ_NAME, "final.txt"));
	ASSERT_EQ(renamed.status, 0) << renamed.out;
	EXPECT_EQ(fullName(id), "final.txt");
	ZtcResult moved = setFile(id, u32Field(kFileParentKey, docs));
	ASSERT_EQ(moved.status, 0) << moved.out;
	EXPECT_EQ(fullName(id), "docs/final.txt");

	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();

	EXPECT_EQ(fullName(id), "docs/final.txt") << "the same object, under its new name";
	EXPECT_EQ(names(kFiles).count("draft.txt"), 0u);
	EXPECT_EQ(names(kFiles).count("final.txt"), 1u) << "no second object for the file";
	EXPECT_FALSE(fs::exists(files() + "draft.txt"));
	std::ifstream kept(files() + "docs/final.txt");
	std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, "the user's text");
}

TEST_F(ObjectStoreRules, ARenameThatWouldReplaceOrLoopOrLeaveIsRefused)
{
	writeFile("mine.txt", "mine");
	writeFile("theirs.txt", "theirs");
	fs::create_directories(files() + "top/inner");
	const uint32_t mine = waitFor(kFiles, "mine.txt");
	const uint32_t top = waitFor(kFiles, "top");
	const uint32_t inner = waitFor(kFiles, "inner");
	const uint32_t packaged = waitFor(kFiles, "default");
	ASSERT_NE(mine, zt::BADID);
	ASSERT_NE(top, zt::BADID);
	ASSERT_NE(inner, zt::BADID);
	ASSERT_NE(packaged, zt::BADID);
	struct Case {
		const char* what;
		uint32_t id;
		std::string fields;
		std::string why;
	};
	const Case cases[] = {
		{"onto another file", mine, strField(zt::OBJ_NAME, "theirs.txt"), "\"theirs.txt\" is there already"},
		{"a folder into its own subfolder", top, u32Field(kFileParentKey, inner), "a folder cannot go inside itself"},
		{"into the packaged files", mine, u32Field(kFileParentKey, packaged),
			"the packaged default files are not renamed"},
	};
	for (const Case& c : cases) {
		ZtcResult r = setFile(c.id, c.fields);
		EXPECT_EQ(r.status, 1) << c.what << ": " << r.out;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT), "could not rename file: " + c.why) << c.what;
	}
	EXPECT_EQ(fullName(mine), "mine.txt");
	EXPECT_EQ(fullName(top), "top");
	EXPECT_EQ(fullName(inner), "top/inner");
	std::ifstream theirs(files() + "theirs.txt");
	std::string text((std::istreambuf_iterator<char>(theirs)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, "theirs");
	EXPECT_EQ(state(), "running");
}

// Removing the File "default" answered ok and unlinked files/default, the
// package's own files, until the next enable.
TEST_F(ObjectStoreRules, ThePackagedFolderIsNotRemoved)
{
	const uint32_t packaged = waitFor(kFiles, "default");
	ASSERT_NE(packaged, zt::BADID);
	ZtcResult r = remove(kFiles, packaged);
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT),
		"could not remove file: the packaged default files are not removed");
	EXPECT_TRUE(fs::is_symlink(files() + "default"));
	EXPECT_EQ(fullName(packaged), "default");
}

// The id of every File below folder (by parentID, one level) by name.
std::map<std::string, uint32_t> contentsOf(const std::vector<zt::message>& files, uint32_t folder)
{
	std::map<std::string, uint32_t> out;
	for (const zt::message& item : files)
		if (item.get<uint32_t>(kFileParentKey, zt::BADID) == folder)
			out[item.get<std::string>(zt::OBJ_NAME)] = item.get<uint32_t>(zt::OBJ_ID);
	return out;
}

// A folder renamed on disk and then the server killed before its store's
// next commit: the start found the old name gone and gave the folder and its
// files new objects. The rename is in the store once it is answered.
TEST_F(ObjectStoreRules, AFolderRenamedJustBeforeACrashKeepsItsIds)
{
	fs::create_directories(files() + "album");
	for (int i = 0; i < 20; i++)
		writeFile("album/photo" + std::to_string(i) + ".png", "p");
	const uint32_t album = waitFor(kFiles, "album");
	ASSERT_NE(album, zt::BADID);
	std::map<std::string, uint32_t> photos;
	ASSERT_TRUE(eventually([&] { return (photos = contentsOf(items(kFiles), album)).size() == 20; }, 20s, 100ms));

	ZtcResult renamed = setFile(album, strField(zt::OBJ_NAME, "trip"));
	ASSERT_EQ(renamed.status, 0) << renamed.out;
	::kill(wardex->pid(), SIGKILL);
	ASSERT_TRUE(wardex->wait(10s));
	wardex = startWardex();
	ASSERT_TRUE(wardex);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();

	EXPECT_EQ(fullName(album), "trip");
	for (const auto& [name, id] : photos)
		EXPECT_EQ(fullName(id), "trip/" + name);
	EXPECT_EQ(contentsOf(items(kFiles), album), photos) << "no new objects for the same files";
}

// A renamed folder's contents get their new paths, as the server serves
// them, tells its subscribers and keeps them.
TEST_F(ObjectStoreRules, ARenamedFolderTellsItsContentsNewPaths)
{
	fs::create_directories(files() + "before");
	writeFile("before/inside.txt", "in");
	const uint32_t folder = waitFor(kFiles, "before");
	const uint32_t inside = waitFor(kFiles, "inside.txt");
	ASSERT_NE(folder, zt::BADID);
	ASSERT_NE(inside, zt::BADID);
	// A rename made before the listener has subscribed reaches nobody: the
	// folder goes from name to name until the listener has heard enough.
	std::atomic<bool> finished{false};
	ZtcResult heard;
	std::thread listener([&] {
		heard = runZtc({"listen", kFiles, "--count", "10", "--timeout", "60"});
		finished = true;
	});
	std::set<std::string> told;  // the paths of the folder's names
	std::string last;
	for (int round = 0; round < 200 && !finished; round++) {
		last = "round" + std::to_string(round);
		EXPECT_EQ(setFile(folder, strField(zt::OBJ_NAME, last)).status, 0);
		told.insert(last + "/inside.txt");
	}
	listener.join();
	std::set<std::string> heardPaths;
	std::istringstream lines(heard.out);
	for (std::string line; std::getline(lines, line);) {
		zt::message notice;
		if (!zt::fromJson(line, notice, nullptr))
			continue;
		for (const zt::message& item : notice.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (item.get<uint32_t>(zt::OBJ_ID) == inside && item.has(kFileFullNameKey))
				heardPaths.insert(item.get<std::string>(kFileFullNameKey));
	}
	ASSERT_FALSE(heardPaths.empty()) << heard.out << heard.err;
	for (const std::string& path : heardPaths)
		EXPECT_EQ(told.count(path), 1u) << path;
	EXPECT_EQ(fullName(inside), last + "/inside.txt");

	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	EXPECT_EQ(fullName(inside), last + "/inside.txt");
}

// A row past the store's bound is refused by add and set alike, the reply
// naming the object and then the bound it passed.
TEST_F(ObjectStoreRules, AnObjectTooLargeToStoreIsRefusedWithTheBound)
{
	const uint32_t kept = addGroup("kept");
	ASSERT_NE(kept, zt::BADID);
	const std::string huge(70000, 'z');
	const struct {
		const char* what;
		std::string command;
		std::string fields;
	} cases[] = {
		{"add", "0xfe0005", "{" + strField(zt::OBJ_NAME, huge) + "}"},
		{"set", kSetCommand, "{" + u32Field(zt::OBJ_ID, kept) + ", " + strField(zt::OBJ_NAME, huge) + "}"},
	};
	for (const auto& c : cases) {
		ZtcResult r = ztc({kDeviceGroups, "--cmd", c.command, c.fields});
		EXPECT_EQ(r.status, 1) << c.what;
		const std::string text = r.reply.get<std::string>(zt::SYS_ERROR_TEXT);
		EXPECT_NE(text.find("object too large to store: Device Group-zzz"), std::string::npos)
			<< c.what << ": " << text;
		const std::string bound = ": more than 65535 bytes";
		ASSERT_GE(text.size(), bound.size()) << c.what << ": " << text;
		EXPECT_EQ(text.substr(text.size() - bound.size()), bound) << c.what << ": " << text;
	}
	EXPECT_EQ(groupName(kept), "kept");
}

TEST_F(ObjectStoreRules, AVersionCountsItsPackageFiles)
{
	const uint32_t version = zt::makeVersion(6, 41, zt::ReleaseKind::Final, 0);
	const std::string text = zt::version2string(version);
	writePackage("one.tpk", version);
	writePackage("two.tpk", version);
	const uint32_t one = waitFor(kFiles, "one.tpk"), two = waitFor(kFiles, "two.tpk");
	ASSERT_NE(waitFor(kVersions, text), zt::BADID);
	ASSERT_EQ(remove(kFiles, one).status, 0);
	EXPECT_EQ(names(kVersions).count(text), 1u) << "a second package of the version is left";
	ASSERT_EQ(remove(kFiles, two).status, 0);
	EXPECT_EQ(names(kVersions).count(text), 0u);
}

TEST_F(ObjectStoreRules, AddingAMibFileReloadsTheMibTree)
{
	if (::access("/usr/local/share/wardex/mibs/SNMPv2-SMI.txt", R_OK) != 0)
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	writeFile("wardex-test.mib",
		"WARDEX-TEST-MIB DEFINITIONS ::= BEGIN\n"
		"IMPORTS enterprises FROM SNMPv2-SMI;\n"
		"wardexTest OBJECT IDENTIFIER ::= { enterprises 99999 }\n"
		"END\n");
	EXPECT_NE(waitFor(kMibModules, "WARDEX-TEST-MIB"), zt::BADID) << "the reload comes 3 s after the file";
}

}  // namespace
}  // namespace wardex::test
