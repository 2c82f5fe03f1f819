// The swap of an imported store into a data directory: only the store's
// items move, the old store waits set aside until it is let go, and every
// state a kill can leave is put back to the old store.
#include "server/backup/store_swap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Every node below dir: "D" for a directory, else the file's content; empty
// when dir does not exist.
Tree tree(const std::string& dir)
{
	// A missing directory and an empty one both give an empty map, so comparing trees cannot tell
	// them apart.
	Tree nodes;
	if (!fs::exists(dir))
		return nodes;
	for (const auto& e : fs::recursive_directory_iterator(dir)) {
		std::string name = e.path().lexically_relative(dir).string();
		std::ifstream in(e.path(), std::ios::binary);
		nodes[name] = e.is_directory() ? "D" : std::string(std::istreambuf_iterator<char>(in), {});
	}
	return nodes;
}

// Adds nodes below dir, creating missing parents first, and overwrites files of the same name.
// Nothing is removed, so leftovers of an earlier state stay.
void make(const std::string& dir, const Tree& nodes)
{
	fs::create_directories(dir);
	for (const auto& [name, content] : nodes) {
		fs::create_directories(fs::path(dir + "/" + name).parent_path());
		if (content == "D")
			fs::create_directories(dir + "/" + name);
		else
			std::ofstream(dir + "/" + name, std::ios::binary) << content;
	}
}

// wardex.db.bak begins like a store item but must stay put, which catches a swap that matches by
// prefix.
const Tree kUserEntries = {{"notes.txt", "mine"}, {"photos", "D"}, {"photos/a.jpg", "jpg"}, {"wardex.db.bak", "copy"}};
// Only the old store has a wal, so one left beside the new database would show up in the tree
// comparison.
const Tree kOldStore = {{"wardex.db", "old db"}, {"wardex.db-wal", "old wal"}, {"files", "D"}, {"files/old.txt", "o"}};
const Tree kNewStore = {{"wardex.db", "new db"}, {"files", "D"}, {"files/new.txt", "n"}};

// On a name held by both, insert keeps the entry of a. The user entries share no name with either
// store, so nothing is lost here.
Tree merged(Tree a, const Tree& b)
{
	a.insert(b.begin(), b.end());
	return a;
}

class StoreSwapTest : public testing::Test {
protected:
	// Also called by hand for each case of the kill test, which must first clear all three
	// directories.
	void SetUp() override
	{
		make(places.dataDir, merged(kUserEntries, kOldStore));
		std::string error;
		ASSERT_TRUE(makeStagingDirectory(places, &error)) << error;
		make(places.staging, kNewStore);
	}

	wardex::test::TestRoot root;
	// Declared after root because its initializer uses it. The trailing slash is deliberate: the
	// first test expects dataDir without it.
	ImportPlaces places = importPlacesFor(root("/user/data/"));
};

TEST_F(StoreSwapTest, OnlyTheStoreMovesAndTheOldOneWaitsUntilLetGo)
{
	EXPECT_EQ(places.dataDir, root("/user/data"));
	EXPECT_EQ(fs::status(places.staging).permissions(), fs::perms::owner_all);
	std::string error;
	ASSERT_TRUE(swapInStaging(places, &error)) << error;
	EXPECT_EQ(tree(places.dataDir), merged(kUserEntries, kNewStore));
	// The old store waits together with an empty file, set-aside, which the swap adds once the old
	// items have moved.
	EXPECT_EQ(tree(places.replaced), merged(kOldStore, {{"set-aside", ""}}));
	EXPECT_FALSE(fs::exists(places.staging));

	keepImportedStore(places.dataDir);
	EXPECT_EQ(tree(places.dataDir), merged(kUserEntries, kNewStore));
	EXPECT_FALSE(fs::exists(places.replaced));
}

TEST_F(StoreSwapTest, EveryStateAKillLeavesGoesBackToTheOldStore)
{
	auto move = [](const std::string& from, const std::string& to) { fs::rename(from, to); };
	struct Case {
		const char* what;
		std::function<void()> cut;  // from the staged state to the state left by the kill
	};
	// Each cut starts from a fresh SetUp. The swapped case has a complete swap but no
	// keepImportedStore call, so recovery must still undo it.
	const Case cases[] = {
		{"staging only", [] {}},
		{"swapped, never started", [&] { swapInStaging(places, nullptr); }},
		{"cut while setting aside",
			[&] {
				// Only the database has moved and there is no set-aside file: the wal and files in
				// the data directory are still the old ones and must survive.
				fs::create_directory(places.replaced);
				move(places.dataDir + "/wardex.db", places.replaced + "/wardex.db");
			}},
		{"cut while moving in",
			[&] {
				// Here all old items and the set-aside file are in place, and the new wardex.db
				// has already moved in. Recovery must drop that one for the old database, while
				// files and the rest of the new store are still in staging.
				fs::create_directory(places.replaced);
				for (const char* name : {"wardex.db", "wardex.db-wal", "files"})
					move(places.dataDir + "/" + name, places.replaced + "/" + name);
				make(places.replaced, {{"set-aside", ""}});
				move(places.staging + "/wardex.db", places.dataDir + "/wardex.db");
			}},
		{"whole directory set aside by an older build", [&] { move(places.dataDir, places.replaced); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(places.dataDir);
		fs::remove_all(places.staging);
		fs::remove_all(places.replaced);
		SetUp();
		c.cut();
		recoverInterruptedImport(places.dataDir);
		EXPECT_EQ(tree(places.dataDir), merged(kUserEntries, kOldStore));
		EXPECT_FALSE(fs::exists(places.staging));
		EXPECT_FALSE(fs::exists(places.replaced));
	}
}

TEST_F(StoreSwapTest, IntoAPlaceWhereNoStoreWasYet)
{
	ImportPlaces fresh = importPlacesFor(root("/user/fresh"));
	std::string error;
	ASSERT_TRUE(makeStagingDirectory(fresh, &error)) << error;
	make(fresh.staging, kNewStore);
	ASSERT_TRUE(swapInStaging(fresh, &error)) << error;
	EXPECT_EQ(tree(fresh.dataDir), kNewStore);
	// Without keepImportedStore the import is not final, so recovery takes the new store out again
	// although there is no old one to put back.
	recoverInterruptedImport(fresh.dataDir);
	EXPECT_EQ(tree(fresh.dataDir), Tree{});
}

TEST(StoreSwap, ImportPlaceNamesAreNotDataDirectories)
{
	// The suffix counts at the end of the last path component, with a trailing slash ignored.
	for (const char* dir : {"/u/data.import", "/u/data.replaced", "/u/x.import/", "/u/.import"})
		EXPECT_TRUE(isImportPlaceName(dir)) << dir;
	// So data.imported fails on its ending, import lacks the dot, and in data.import/sub the last
	// component is sub.
	for (const char* dir : {"/u/data", "/u/data.imported", "/u/import", "/u/data.import/sub", "/u/replaced"})
		EXPECT_FALSE(isImportPlaceName(dir)) << dir;
}

}  // namespace
