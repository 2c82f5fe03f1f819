// Trees and names in the files area that paths cannot easily hold, against
// courierd, talmord and wardex driven through ztc: folders deeper than a
// path may be long, a move that would make them so, a name holding "\", a
// data directory SQLite cannot open, and an export that fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/server/integration/map_items_fixture.h"
#include "tests/server/integration/map_paths.h"
#include "tests/support/private_mount.h"
#include "tests/support/shell_command.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRemoveCommand = "0xfe0006";
constexpr uint32_t kFileParentKey = 0x10697a;  // File's parentID

// Makes a chain of count folders named name below dir, each made relative to
// the one above it (the whole chain may pass what a path holds), and a file
// leaf in the deepest.
void makeChain(const std::string& dir, int count, const std::string& name, const std::string& leaf)
{
	int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0) << dir;
	for (int i = 0; i < count; i++) {
		ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << i;
		int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		::close(fd);
		ASSERT_GE(below, 0) << i;
		fd = below;
	}
	int file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0644);
	EXPECT_GE(file, 0);
	EXPECT_EQ(::write(file, "leaf", 4), 4);
	::close(file);
	::close(fd);
}

class DeepTrees : public MapItemsFixture {
protected:
	std::string files() { return dataDir() + "/files/"; }
	// Runs export (1) or import (2) on a user file; the state once every job
	// of it has run.
	std::string storeCommand(int number, const std::string& file)
	{
		ZtcResult r = ztc({kSettings, "--cmd", std::to_string(number), "{" + strField(0x100001, file) + "}"});
		EXPECT_EQ(r.status, 0) << r.out;
		std::string last;
		eventually(
			[&] {
				zt::message record = ztc({kSettings, "--cmd", "0xfe000d"}).reply;
				last = record.get<std::string>(3);
				return record.get<bool>(zt::OBJ_DONE) && last.rfind("running", 0) == 0;
			},
			60s, 50ms);
		return last;
	}
	ZtcResult remove(uint32_t id)
	{
		return ztc({kFiles, "--cmd", kRemoveCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"});
	}
	// The File named name below the folder parent (zt::BADID at the top).
	uint32_t fileIn(uint32_t parent, const std::string& name)
	{
		for (const zt::message& item : pagedItems(kFiles, 0))
			if (item.get<std::string>(zt::OBJ_NAME) == name && item.get<uint32_t>(kFileParentKey) == parent)
				return item.get<uint32_t>(zt::OBJ_ID);
		return zt::BADID;
	}
	// The deepest File of a chain of folders that all bear name, from top.
	uint32_t deepestOf(uint32_t top, const std::string& name, int* depth)
	{
		*depth = 1;
		for (uint32_t below = fileIn(top, name); below != zt::BADID; below = fileIn(top, name)) {
			top = below;
			++*depth;
		}
		return top;
	}
	bool present(const std::string& path)
	{
		struct stat st;
		return ::lstat(path.c_str(), &st) == 0;
	}
};

// Two trees some 3.6 KB deep, as an archive may bring them: moving one to
// the bottom of the other made a tree no path could name, after which every
// export failed while the state read "running", and every import failed.
TEST_F(DeepTrees, AMoveThatWouldPassWhatAPathHoldsIsRefusedAndTheStoreGoesOutAndComesBack)
{
	const std::string a(200, 'a'), b(200, 'b');
	const std::string mk = user("mk");
	fs::create_directories(mk + "/files");
	ASSERT_EQ(shellCommand("cp '" + dataDir() + "/wardex.db' '" + mk + "/wardex.db'").status, 0);
	ASSERT_NO_FATAL_FAILURE(makeChain(mk + "/files", 17, a, "leaf-a.txt"));
	ASSERT_NO_FATAL_FAILURE(makeChain(mk + "/files", 17, b, "leaf-b.txt"));
	ASSERT_EQ(shellCommand("tar -C '" + mk + "' -czf '" + user("deep.tar.gz") + "' wardex.db files").status, 0);
	ASSERT_EQ(storeCommand(2, "deep.tar.gz"), "running");
	ASSERT_NE(waitFor(kFiles, "leaf-b.txt"), zt::BADID);

	uint32_t topA = fileIn(zt::BADID, a), topB = fileIn(zt::BADID, b);
	ASSERT_NE(topA, zt::BADID);
	ASSERT_NE(topB, zt::BADID);
	int depth = 0;
	uint32_t bottomA = deepestOf(topA, a, &depth);
	EXPECT_EQ(depth, 17);
	ZtcResult move = ztc({kFiles, "--cmd", kSetCommand,
		"{" + u32Field(zt::OBJ_ID, topB) + ", " + u32Field(kFileParentKey, bottomA) + "}"});
	EXPECT_EQ(move.status, 1) << move.out;
	std::string why = move.reply.get<std::string>(zt::SYS_ERROR_TEXT);
	EXPECT_EQ(why.rfind("could not rename file: it would make a path of ", 0), 0u) << why;
	EXPECT_NE(why.find("longer than the " + std::to_string(PATH_MAX - 1) + " a path may have"), std::string::npos)
		<< why;
	EXPECT_TRUE(present(files() + b)) << "the tree stays where it was";

	EXPECT_EQ(storeCommand(1, "again.tar.gz"), "running");
	for (int round = 1; round <= 2; round++) {
		SCOPED_TRACE(round);
		EXPECT_EQ(storeCommand(2, "again.tar.gz"), "running");
		EXPECT_FALSE(present(dataDir() + ".replaced"));
		EXPECT_NE(waitFor(kFiles, "leaf-a.txt"), zt::BADID);
		EXPECT_NE(waitFor(kFiles, "leaf-b.txt"), zt::BADID);
	}
}

// An operator's tree of 40 folders of 200-byte names: the mirror stopped
// some 20 folders down without a word, an export failed, and its removal
// through the store failed with nothing in the log.
TEST_F(DeepTrees, AnOperatorsTreeDeeperThanAPathIsArchivedSaidAndRemovedWhole)
{
	const std::string name(200, 'o');
	const std::string made = user("operator");
	fs::create_directories(made);
	ASSERT_NO_FATAL_FAILURE(makeChain(made, 40, name, "bottom.txt"));
	ASSERT_EQ(::rename(made.c_str(), (files() + "operator").c_str()), 0);
	ASSERT_TRUE(eventually(
		[&] { return wardex->log().find("not mirrored: an entry of " + files() + "operator/") != std::string::npos; },
		20s, 100ms))
		<< wardex->report();
	EXPECT_NE(wardex->log().find(" longer than the " + std::to_string(PATH_MAX - 1) + " a path may have"),
		std::string::npos);

	EXPECT_EQ(storeCommand(1, "operator.tar.gz"), "running");
	ShellResult listing = shellCommand("tar -tzf '" + user("operator.tar.gz") + "' | grep -c bottom.txt");
	EXPECT_EQ(listing.output, "1\n") << "the whole tree is in the archive";

	uint32_t top = fileIn(zt::BADID, "operator");
	ASSERT_NE(top, zt::BADID);
	ZtcResult removed = remove(top);
	EXPECT_EQ(removed.status, 0) << removed.out << wardex->report();
	EXPECT_FALSE(present(files() + "operator"));
	EXPECT_EQ(fileIn(zt::BADID, "operator"), zt::BADID);
}

// "\" is an ordinary character of a name: "..\..\x" is an entry of files/,
// which the store removes, and an export carries as itself.
TEST_F(DeepTrees, ANameWithBackslashesIsAnEntryLikeAnyOther)
{
	const std::string name = "..\\..\\x";
	std::ofstream(files() + name) << "inside";
	std::ofstream(user("x")) << "outside";
	std::ofstream(dataDir() + "/x") << "beside";
	ASSERT_NE(waitFor(kFiles, name), zt::BADID);

	ASSERT_EQ(storeCommand(1, "slashes.tar.gz"), "running");
	ASSERT_EQ(storeCommand(2, "slashes.tar.gz"), "running");
	uint32_t id = waitFor(kFiles, name);
	ASSERT_NE(id, zt::BADID);
	ZtcResult removed = remove(id);
	EXPECT_EQ(removed.status, 0) << removed.out;
	EXPECT_FALSE(present(files() + name));
	std::string outside, beside;
	std::ifstream(user("x")) >> outside;
	std::ifstream(dataDir() + "/x") >> beside;
	EXPECT_EQ(outside, "outside");
	EXPECT_EQ(beside, "beside");
}

// A data directory SQLite cannot open passed the check before queuing and
// the running server was stopped on it; the nested one left 2,000 folders.
TEST_F(DeepTrees, ADataDirectorySqliteCannotOpenIsRefusedAndTheServerRunsOn)
{
	std::string nested;
	for (int i = 0; i < 2000; i++)
		nested += "q/";
	for (const std::string& dir : {std::string(250, 'p') + "/" + std::string(250, 'r'), nested}) {
		SCOPED_TRACE(dir.substr(0, 8));
		ZtcResult r = setSettings(true, dir);
		EXPECT_EQ(r.status, 1) << r.out;
		std::string why = r.reply.get<std::string>(zt::SYS_ERROR_TEXT);
		EXPECT_EQ(why.rfind("data dir " + dir + " not usable: the path of its database would be ", 0), 0u) << why;
		EXPECT_NE(why.find(" SQLite opens"), std::string::npos) << why;
		EXPECT_FALSE(present(user(dir.substr(0, 1)))) << "nothing made";
		EXPECT_EQ(state(), "running");
		EXPECT_NE(addGroup("still served"), zt::BADID);
	}
}

// An export onto a disk that is full, in a mount namespace of the test
// process that the programs it starts share; skipped where none can be made.
// A tmpfs of the test's own, in a mount namespace of its own.
class DeepTreesWithTmpfs : public DeepTrees {
protected:
	void SetUp() override
	{
		if (!enterPrivateMountNamespace())
			GTEST_SKIP() << "no mount namespace";
		DeepTrees::SetUp();
	}

	void TearDown() override
	{
		tmpfs_.unmount();
		DeepTrees::TearDown();
	}

	// Makes the folder at and mounts a tmpfs of options there.
	void mountTmpfs(const std::string& at, const std::string& options)
	{
		ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
		if (!tmpfs_.mount(at, options))
			GTEST_SKIP() << "cannot mount a tmpfs";
	}
	bool ready() { return !HasFatalFailure() && !IsSkipped(); }

	PrivateTmpfs tmpfs_;
};

class ExportOntoAFullDisk : public DeepTreesWithTmpfs {
protected:
	void SetUp() override
	{
		DeepTreesWithTmpfs::SetUp();
		if (ready())
			mountTmpfs(user("full"), "size=256k");
		if (ready())
			ASSERT_NE(shellCommand("cat /dev/zero > '" + user("full/filler") + "'").status, 0) << "the disk is full";
	}
};

// Only the log said "export failed" while the state read "running".
TEST_F(ExportOntoAFullDisk, AFailedExportStaysInTheState)
{
	std::string after = storeCommand(1, "full/backup.tar.gz");
	EXPECT_EQ(after.rfind("running; export failed: ", 0), 0u) << after;
	EXPECT_NE(after.find("No space left on device"), std::string::npos) << after;
	EXPECT_FALSE(present(user("full/backup.tar.gz")));
	// The next export that works says nothing of the old failure.
	EXPECT_EQ(storeCommand(1, "backup.tar.gz"), "running");
}

// A folder another file system is mounted on, which no one may remove.
class MountedFolder : public DeepTreesWithTmpfs {
protected:
	void SetUp() override
	{
		DeepTreesWithTmpfs::SetUp();
		if (ready())
			mountTmpfs(files() + "mounted", "size=64k");
	}
};

// A removal the file system refused answered "it could not be deleted (the
// log says why)": the reply itself now carries the system's reason.
TEST_F(MountedFolder, ARemovalTheSystemRefusesSaysWhyInItsReply)
{
	uint32_t id = waitFor(kFiles, "mounted");
	ASSERT_NE(id, zt::BADID);
	ZtcResult removed = remove(id);
	EXPECT_EQ(removed.status, 1) << removed.out;
	EXPECT_NE(removed.out.find("could not remove file: it could not be deleted: "), std::string::npos) << removed.out;
	EXPECT_NE(removed.out.find("Device or resource busy"), std::string::npos) << removed.out;
	EXPECT_TRUE(present(files() + "mounted"));
}

}  // namespace
}  // namespace wardex::test
