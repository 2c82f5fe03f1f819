// The server's Files map on a real folder: the scan at start, the watcher's
// events turned into File objects (the runner driven by the test), and the
// removal and renaming of files through the map.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/object/registry.h"
#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/files/filetool.h"
#include "server/files/server_files.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

TEST(FileKind, ByFolderAndExtension)
{
	wardex::test::TestRoot root;
	fs::create_directories(root.path() + "/pics.png");
	struct Case {
		const char* name;
		uint32_t kind;
	};
	const Case cases[] = {
		{"a.png", 1},
		{"a.svg", 1},
		{"a.jpeg", 1},
		{"a.wav", 2},
		{"a.tpk", 6},
		{"a.txt", 9},
		{"a.mib", 9},
		{"a.TXT", 0},
		{"a.pdf", 10},
		{"a.ttf", 12},
		{"a.xml", 4},
		{"a.tgz", 14},
		{"a.log", 5},
		{"a.tar.gz", 0},
		{"png", 1},
		{"README", 0},
		{"pics.png", 11},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(fileKind(root.path() + "/" + c.name), c.kind);
	}
}

class FilesMap : public maptest::MapTest {
protected:
	FilesMap()
	{
		files = root.path() + "/data/files/";
		packaged = root.path() + "/pckg/wardex/files";
		write(packaged + "/router.svg");
		fs::create_directories(files);
		fs::create_directory_symlink(packaged, files + "default");
		common.filesFolder().set(files);
		map->id = 5;
	}
	~FilesMap() override { map->stop(); }

	static void write(const std::string& path, const std::string& content = "x")
	{
		fs::create_directories(fs::path(path).parent_path());
		std::ofstream(path) << content;
	}
	// Serves what the kernel has queued: the events of every file operation
	// made so far are already there, so a few non-blocking rounds take them all.
	void settle()
	{
		for (int i = 0; i < 50; i++)
			runner.step(false);
	}
	// Serves the watcher, the clock moving on, until done holds: a file
	// written to is read again once it has settled (SrvFiles::kSettleMs
	// without a change). False when it does not within 50 such steps.
	bool serveUntil(const std::function<bool()>& done)
	{
		for (int i = 0; i < 50 && !done(); i++) {
			runner.step(false);
			clock.advance(SrvFiles::kSettleMs);
		}
		return done();
	}
	// fullName -> kind of every object.
	std::map<std::string, uint32_t> objects() const
	{
		std::map<std::string, uint32_t> out;
		for (BaseObject* o = map->next(nullptr); o; o = map->next(o)) {
			auto* f = static_cast<File*>(o);
			out[map->fullNameOf(*f)] = f->type;
		}
		return out;
	}
	File* byFullName(const std::string& fullName) const
	{
		for (BaseObject* o = map->next(nullptr); o; o = map->next(o))
			if (map->fullNameOf(*static_cast<File*>(o)) == fullName)
				return static_cast<File*>(o);
		return nullptr;
	}
	// A stored File object as loading would put it into the map.
	uint32_t stored(const std::string& name, uint32_t parentId, uint32_t kind = 0)
	{
		ref<File> f(new File);
		f->name = name;
		f->parentID = parentId;
		f->type = kind;
		return map->add(f.get());
	}

	wardex::test::TestRoot root;
	zt::ThinRunner runner;
	zt::LogCapture log;
	ref<SrvFiles> map{served(new SrvFiles)};
	std::string files;
	std::string packaged;
};

TEST_F(FilesMap, StartMirrorsTheTreeAndThePackageFiles)
{
	write(files + "a/x.txt");
	write(files + "b.png");
	map->init();
	EXPECT_EQ(objects(),
		(std::map<std::string, uint32_t>{{"a", 11}, {"a/x.txt", 9}, {"b.png", 1}, {"default", 11},
			{"default/router.svg", 1}}));
	EXPECT_EQ(byFullName("a")->packageName, "a");
	EXPECT_EQ(byFullName("b.png")->size, 1u);
	EXPECT_TRUE(log.contains("add file fullName: a/x.txt"));
	ASSERT_NE(map->notifier(), nullptr);
	EXPECT_TRUE(map->notifier()->isActive());
}

TEST_F(FilesMap, StartDropsVanishedDuplicateAndOrphanedObjects)
{
	write(files + "dir/kept.txt");
	uint32_t gone = stored("gone.txt", BADID);
	uint32_t dir = stored("dir", BADID, 11);
	uint32_t twin = stored("dir", BADID, 11);
	uint32_t underTwin = stored("kept.txt", twin);
	uint32_t orphan = stored("lost.txt", 99999);
	map->init();
	EXPECT_EQ(map->find(gone), nullptr);
	EXPECT_TRUE(log.contains("does not exist " + files + "gone.txt"));
	EXPECT_EQ(map->find(twin), nullptr);
	EXPECT_TRUE(log.contains("duplicate " + files + "dir remap:" + std::to_string(twin) + "->" + std::to_string(dir)));
	ASSERT_NE(map->find(underTwin), nullptr);  // moved under the folder kept
	EXPECT_EQ(map->find(underTwin)->parentID, dir);
	EXPECT_EQ(map->find(orphan), nullptr);
	EXPECT_TRUE(log.contains("broken parentID "));
	EXPECT_EQ(objects().count("dir/kept.txt"), 1u);
	EXPECT_EQ(map->size(), objects().size());
}

// A FIFO named like a package or a MIB file would hold the server in its
// open; a link to a folder outside would bring in a tree of any size. At
// start and when they appear later, the FIFOs get no object and the link
// one of its own with nothing below it; an object stored for what now is a
// FIFO, or lies behind such a link, goes.
TEST_F(FilesMap, OnlyPlainFilesAndFoldersAreMirrored)
{
	const std::string outside = root.path() + "/outside";
	for (int i = 0; i < 3; i++)
		write(outside + "/f" + std::to_string(i));
	auto placeAll = [&](const std::string& tag) {
		ASSERT_EQ(::mkfifo((files + tag + ".tpk").c_str(), 0600), 0);
		ASSERT_EQ(::mkfifo((files + tag + ".mib").c_str(), 0600), 0);
		fs::create_directory_symlink(outside, files + tag + "-link");
	};
	placeAll("start");
	uint32_t wasPlain = stored("start.tpk", BADID, 6);
	uint32_t behind = stored("f0", stored("old-link", BADID, 11));
	fs::create_directory_symlink(outside, files + "old-link");
	map->init();
	placeAll("later");
	settle();
	EXPECT_EQ(objects(),
		(std::map<std::string, uint32_t>{{"default", 11}, {"default/router.svg", 1}, {"later-link", 11},
			{"old-link", 11}, {"start-link", 11}}));
	EXPECT_EQ(map->find(wasPlain), nullptr);
	EXPECT_EQ(map->find(behind), nullptr);
	for (const char* entry : {"start.tpk", "start.mib", "later.tpk", "later.mib"})
		EXPECT_TRUE(log.contains("passed over " + files + entry + ": not a plain file or folder")) << entry;
	EXPECT_TRUE(log.contains("objects behind links to folders removed: 1"));
}

// A store of many files starts with each entry listed once under its own
// folder, the same names in every folder: from no objects (a new store), and
// from the objects of most of them (an imported store), which keep their
// ids while the rest (a folder's last files, a folder within) are added.
TEST_F(FilesMap, AStoreOfManyFilesStartsWithEachEntryOnceInItsFolder)
{
	constexpr int kFolders = 20, kFilesEach = 30, kUnstored = 5;
	std::map<std::string, uint32_t> expected = {{"default", 11}, {"default/router.svg", 1}};
	for (int folder = 0; folder < kFolders; folder++) {
		std::string name = "f" + std::to_string(folder);
		expected[name] = 11;
		for (int file = 0; file < kFilesEach; file++) {
			write(files + name + "/item" + std::to_string(file) + ".png");
			expected[name + "/item" + std::to_string(file) + ".png"] = 1;
		}
	}
	write(files + "f0/inner/item0.png");
	expected["f0/inner"] = 11;
	expected["f0/inner/item0.png"] = 1;

	for (bool imported : {false, true}) {
		SCOPED_TRACE(imported ? "imported store" : "new store");
		map->stop();
		map = served(new SrvFiles);
		map->id = 5;
		std::map<std::string, uint32_t> storedIds;  // full name -> id
		for (int folder = 0; imported && folder < kFolders; folder++) {
			std::string name = "f" + std::to_string(folder);
			uint32_t folderId = storedIds[name] = stored(name, BADID, 11);
			for (int file = 0; file < kFilesEach - kUnstored; file++) {
				std::string item = "item" + std::to_string(file) + ".png";
				storedIds[name + "/" + item] = stored(item, folderId, 1);
			}
		}
		map->init();
		EXPECT_EQ(objects(), expected);
		EXPECT_EQ(map->size(), expected.size()) << "no entry twice";
		for (const auto& [fullName, id] : storedIds) {
			File* file = byFullName(fullName);
			ASSERT_NE(file, nullptr) << fullName;
			EXPECT_EQ(file->id, id) << fullName;
		}
	}
}

TEST_F(FilesMap, WatcherTurnsCreatedAndRemovedFilesIntoObjects)
{
	map->init();
	write(files + "new.svg");
	fs::create_directories(files + "folder");
	settle();
	write(files + "folder/inner.txt", "hello");
	settle();
	EXPECT_EQ(objects().count("new.svg"), 1u);
	EXPECT_EQ(objects().at("folder"), 11u);
	ASSERT_NE(byFullName("folder/inner.txt"), nullptr);
	EXPECT_EQ(byFullName("folder/inner.txt")->size, 5u);

	std::ofstream(files + "folder/inner.txt", std::ios::app) << " world";
	EXPECT_TRUE(serveUntil([&] { return byFullName("folder/inner.txt")->size == 11u; }));

	fs::remove(files + "new.svg");
	fs::remove_all(files + "folder");
	settle();
	EXPECT_EQ(objects().count("new.svg"), 0u);
	EXPECT_EQ(objects().count("folder"), 0u);
	EXPECT_EQ(objects().count("folder/inner.txt"), 0u);
}

TEST_F(FilesMap, AFolderMovedInBringsItsContents)
{
	map->init();
	write(root.path() + "/outside/tree/leaf.txt");
	fs::rename(root.path() + "/outside/tree", files + "tree");
	settle();
	EXPECT_EQ(objects().count("tree"), 1u);
	EXPECT_EQ(objects().count("tree/leaf.txt"), 1u);
	write(files + "tree/later.txt");  // the new folder is watched too
	settle();
	EXPECT_EQ(objects().count("tree/later.txt"), 1u);

	fs::rename(files + "tree", root.path() + "/outside/back");
	settle();
	EXPECT_EQ(objects().count("tree"), 0u);
	EXPECT_EQ(objects().count("tree/leaf.txt"), 0u);  // no object left without its folder
}

// A folder of many files moved in was read whole in the one turn of its
// event, its every entry looked up by a walk of the map: quadratic, and
// nobody else served meanwhile. Its entries come a slice at a turn, and a
// folder that goes while it is read takes what was read along.
TEST_F(FilesMap, AFolderMovedInIsReadASliceAtATurn)
{
	constexpr size_t kEntries = 3 * SrvFiles::kEntriesPerTurn;
	map->init();
	for (bool takenBack : {false, true}) {
		const std::string tree = takenBack ? "taken back" : "kept";
		SCOPED_TRACE(tree);
		const size_t before = map->size();
		const std::string outside = root.path() + "/outside/" + tree;
		fs::create_directories(outside);
		for (size_t i = 0; i < kEntries; i++)
			std::ofstream(outside + "/f" + std::to_string(i));
		fs::rename(outside, files + tree);
		std::vector<size_t> seen;  // the count after each turn
		for (int turn = 0; turn < 20 && (turn == 0 || map->reading()); turn++) {
			runner.step(false);
			seen.push_back(map->size());
			if (takenBack && map->size() > before + 1 + SrvFiles::kEntriesPerTurn) {
				fs::rename(files + tree, outside);
				break;
			}
		}
		EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](size_t count) {
			return count > before + 1 && count < before + 1 + kEntries;
		})) << "some turns saw the folder part read";
		settle();
		EXPECT_FALSE(map->reading());
		if (takenBack) {
			EXPECT_EQ(map->size(), before) << "nothing of the folder taken back is left";
		} else {
			EXPECT_EQ(map->size(), before + 1 + kEntries);
			EXPECT_EQ(objects().count("kept/f" + std::to_string(kEntries - 1)), 1u);
		}
	}
}

// Past the kernel's queue of events the rest are lost: whatever they said
// (a file moved in, a folder made and filled, a file changed, another
// removed), the tree is read again, the objects whose files are gone go, the
// others keep their ids, and a folder made meanwhile is watched from then on.
TEST_F(FilesMap, LostEventsAreMadeGoodByReadingTheTreeAgain)
{
	int queued = 0;
	std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
	ASSERT_GT(queued, 0);
	write(files + "changed.txt", "short");
	write(files + "removed.txt");
	write(files + "kept/stays.txt");
	map->init();
	const uint32_t changed = byFullName("changed.txt")->id, stays = byFullName("kept/stays.txt")->id;
	const size_t before = map->size();
	// Unserved, the events queue up until the kernel drops the rest.
	const int moved = queued + 100;
	fs::create_directories(root.path() + "/outside");
	for (int i = 0; i < moved; i++)
		std::ofstream(root.path() + "/outside/m" + std::to_string(i));
	for (int i = 0; i < moved; i++)
		fs::rename(root.path() + "/outside/m" + std::to_string(i), files + "m" + std::to_string(i));
	write(files + "made/inner.txt");
	write(files + "changed.txt", "longer now");
	fs::remove(files + "removed.txt");
	fs::remove(files + "kept/stays.txt");
	write(files + "kept/stays.txt", "again");
	// The queued events a read at a turn, then the tree a slice at a turn:
	// the files moved in, the folder made and its file, removed.txt gone.
	const size_t expected = before + size_t(moved) + 2 - 1;
	for (int turn = 0; turn < 20000 && (map->size() != expected || map->reading()); turn++)
		runner.step(false);
	EXPECT_TRUE(log.contains("events lost: reading " + files + " again"));
	EXPECT_FALSE(map->reading());
	EXPECT_EQ(map->size(), expected);
	EXPECT_EQ(objects().count("m" + std::to_string(moved - 1)), 1u);
	EXPECT_EQ(objects().count("made/inner.txt"), 1u);
	EXPECT_EQ(objects().count("removed.txt"), 0u);
	ASSERT_NE(byFullName("changed.txt"), nullptr);
	EXPECT_EQ(byFullName("changed.txt")->id, changed);
	EXPECT_EQ(byFullName("changed.txt")->size, 10u);
	ASSERT_NE(byFullName("kept/stays.txt"), nullptr);
	EXPECT_EQ(byFullName("kept/stays.txt")->id, stays) << "the same name where it was: the same object";

	write(files + "made/later.txt");
	settle();
	EXPECT_EQ(objects().count("made/later.txt"), 1u) << "the folder made while events were lost is watched";
}

TEST_F(FilesMap, EventInAFolderWithoutObjectIsIgnored)
{
	map->init();
	size_t before = map->size();
	map->onFileEvent(FileNotifier::kCreated, files + "nofolder/x.txt", FileNotifier::kUntagged);
	write(files + "plain.txt");
	settle();
	map->onFileEvent(FileNotifier::kCreated, files + "plain.txt/x.txt", byFullName("plain.txt")->id);
	EXPECT_EQ(map->size(), before + 1);
}

TEST_F(FilesMap, ABurstAcrossManyReadsLosesNothing)
{
	map->init();
	std::string longName(100, 'n');
	for (int i = 0; i < 40; i++)
		write(files + longName + std::to_string(i) + ".txt");
	settle();
	for (int i = 0; i < 40; i++)
		EXPECT_EQ(objects().count(longName + std::to_string(i) + ".txt"), 1u) << i;
}

TEST_F(FilesMap, RemovingAnObjectDeletesItsFile)
{
	write(files + "d/e.txt");
	write(files + "f.txt");
	map->init();
	uint32_t d = byFullName("d")->id;
	zt::message request = maptest::request(zt::CMD_REMOVEOBJ);
	request.insert(zt::OBJ_ID, d);
	EXPECT_FALSE(zt::isError(map->cmdRemoveObj(request, d)));
	EXPECT_FALSE(fs::exists(files + "d"));
	EXPECT_EQ(objects().count("d/e.txt"), 0u);
	EXPECT_EQ(objects().count("f.txt"), 1u);
}

TEST_F(FilesMap, ThePackagedFilesAreNotRemoved)
{
	map->init();
	for (const char* fullName : {"default/router.svg", "default"}) {
		SCOPED_TRACE(fullName);
		uint32_t id = byFullName(fullName)->id;
		zt::message request = maptest::request(zt::CMD_REMOVEOBJ);
		request.insert(zt::OBJ_ID, id);
		zt::message reply = map->cmdRemoveObj(request, id);
		EXPECT_EQ(zt::getErrorText(reply), "could not remove file: the packaged default files are not removed");
		EXPECT_NE(map->find(id), nullptr);
	}
	EXPECT_TRUE(fs::is_symlink(files + "default"));
	EXPECT_TRUE(fs::exists(packaged + "/router.svg"));
}

// A set of a File's name or folder through the map.
zt::message setFile(SrvFiles& map, uint32_t id, const std::string& name, uint32_t parentId)
{
	zt::message fields;
	fields.insert(zt::OBJ_NAME, name);
	fields.insert(typeInterface(TypeIndex::File)->findProperty("parentID")->key, parentId);
	return map.cmdSetObj(maptest::request(zt::CMD_SETOBJ, fields), id);
}

TEST_F(FilesMap, ARenameOrMoveIsMadeOnDiskAndThePathsFollow)
{
	write(files + "d/x.txt", "in d");
	write(files + "f.txt", "f");
	map->init();
	File* f = byFullName("f.txt");
	File* d = byFullName("d");
	File* x = byFullName("d/x.txt");
	ASSERT_TRUE(f && d && x);
	const uint32_t fId = f->id, dId = d->id;
	// The id of the object at fullName; BADID when there is none.
	auto idOf = [&](const std::string& fullName) {
		const File* file = byFullName(fullName);
		return file ? file->id : BADID;
	};

	EXPECT_FALSE(zt::isError(setFile(*map, f->id, "g.txt", BADID)));
	EXPECT_TRUE(fs::exists(files + "g.txt"));
	EXPECT_FALSE(fs::exists(files + "f.txt"));
	EXPECT_EQ(f->fullName, "g.txt");

	EXPECT_FALSE(zt::isError(setFile(*map, d->id, "e", BADID)));
	EXPECT_TRUE(fs::exists(files + "e/x.txt"));
	EXPECT_EQ(x->fullName, "e/x.txt") << "a folder's contents follow it";

	EXPECT_FALSE(zt::isError(setFile(*map, f->id, "g.txt", d->id)));
	EXPECT_TRUE(fs::exists(files + "e/g.txt"));
	EXPECT_EQ(f->fullName, "e/g.txt");
	// The watcher's events of the moves change nothing more.
	settle();
	EXPECT_EQ(objects(),
		(std::map<std::string, uint32_t>{{"default", 11}, {"default/router.svg", 1}, {"e", 11}, {"e/g.txt", 9},
			{"e/x.txt", 9}}));
	EXPECT_EQ(idOf("e/g.txt"), fId);

	// Renamed and back before the watcher's events are read: still the same
	// object. By id: a new object may take the freed memory of the old one.
	EXPECT_FALSE(zt::isError(setFile(*map, fId, "h.txt", dId)));
	EXPECT_FALSE(zt::isError(setFile(*map, fId, "g.txt", dId)));
	settle();
	EXPECT_EQ(idOf("e/g.txt"), fId);
	EXPECT_EQ(objects().count("e/h.txt"), 0u);
}

TEST_F(FilesMap, ARenameThatCannotBeMadeIsRefusedAndChangesNothing)
{
	write(files + "d/sub/y.txt");
	write(files + "f.txt", "mine");
	write(files + "h.txt", "theirs");
	fs::create_directories(root.path() + "/outside");
	fs::create_directory_symlink(root.path() + "/outside", files + "d/out");
	map->init();
	const uint32_t f = byFullName("f.txt")->id, d = byFullName("d")->id, sub = byFullName("d/sub")->id,
				   h = byFullName("h.txt")->id, out = byFullName("d/out")->id,
				   icon = byFullName("default/router.svg")->id, packagedFolder = byFullName("default")->id;
	struct Case {
		const char* what;
		uint32_t id;
		std::string name;
		uint32_t parent;
		std::string why;
	};
	const Case cases[] = {
		{"onto another file", f, "h.txt", BADID, "\"h.txt\" is there already"},
		{"onto a folder", f, "d", BADID, "\"d\" is there already"},
		{"into a file", f, "f.txt", h, "its new folder is no folder of the files"},
		{"into a folder that is not there", f, "f.txt", 4000000000u, "its new folder is no folder of the files"},
		{"a folder into its own subfolder", d, "d", sub, "a folder cannot go inside itself"},
		{"a folder into itself", d, "d", d, "a folder cannot go inside itself"},
		{"into the packaged files", f, "f.txt", packagedFolder, "the packaged default files are not renamed"},
		{"out of the packaged files", icon, "router.svg", BADID, "the packaged default files are not renamed"},
		{"the packaged folder itself", packagedFolder, "mine", BADID, "the packaged default files are not renamed"},
		{"through a link out of the files", f, "f.txt", out, "the path leads through a symbolic link"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		File* file = map->find(c.id);
		const std::string name = file->name, fullName = file->fullName;
		const uint32_t parent = file->parentID;
		zt::message reply = setFile(*map, c.id, c.name, c.parent);
		EXPECT_EQ(zt::getErrorText(reply), "could not rename file: " + c.why);
		EXPECT_EQ(file->name, name);
		EXPECT_EQ(file->parentID, parent);
		EXPECT_EQ(file->fullName, fullName);
	}
	EXPECT_EQ(fileSize(files + "f.txt"), 4);
	EXPECT_EQ(fileSize(files + "h.txt"), 6);
	EXPECT_TRUE(fs::exists(files + "d/sub/y.txt"));
	EXPECT_TRUE(fs::exists(packaged + "/router.svg"));
	EXPECT_TRUE(fs::is_empty(root.path() + "/outside"));
}

// The icons and the grid that the built-in device types and the "Local" map
// look up by name in the file store, and the generic ones.
TEST(DefaultFiles, HoldEveryImageTheBuiltInObjectsName)
{
	for (const char* name : {"tb.svg", "bridge.svg", "router.svg", "switch.svg", "pc3.svg", "printer.svg",
			 "file_server.svg", "smtp.svg", "globe2.svg", "pop.svg", "mail.svg", "news.svg", "clock.svg", "pc.svg",
			 "grid.png", "device.svg", "server.svg", "network.svg"}) {
		std::string path = std::string(WARDEX_DEFAULT_FILES_DIR) + "/" + name;
		EXPECT_EQ(fileKind(path), 1u) << name;
		EXPECT_GT(fileSize(path), 0) << name;
	}
}

TEST_F(FilesMap, InstalledDefaultFilesAreFoundByName)
{
	fs::remove_all(packaged);
	ASSERT_TRUE(copyDirectory(WARDEX_DEFAULT_FILES_DIR, packaged));
	map->init();
	auto* grid = static_cast<File*>(map->findByName("grid.png"));
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(map->fullNameOf(*grid), "default/grid.png");
	EXPECT_NE(map->findByName("router.svg"), nullptr);
}

TEST_F(FilesMap, WithoutADataDirectoryNothingIsWatched)
{
	common.filesFolder().set("");
	map->init();
	EXPECT_EQ(map->notifier(), nullptr);
	EXPECT_EQ(map->size(), 0u);
}

}  // namespace

// A File that names a path out of the files folder, however it got into the
// map, is neither renamed (which moved the file outside in) nor removed
// (which deleted it): the old path passes the gate as the new one does.
TEST_F(FilesMap, ARenameOrRemovalChecksTheOldPathToo)
{
	const std::string outside = root.path() + "/data/outside.txt";
	write(outside, "outside");
	ref<File> stray(new File);
	stray->name = "../outside.txt";
	map->add(stray.get());
	ref<File> saved(new File);
	saved->copyFrom(*stray);
	stray->name = "inside.txt";
	zt::message renamed = map->onSet(saved.get(), stray.get(), nullptr);
	EXPECT_EQ(renamed.get<std::string>(zt::SYS_ERROR_TEXT),
		"could not rename file: its path leaves the files folder: \"/\" in the name");
	stray->name = saved->name;
	zt::message removed = map->onRemove(stray.get(), nullptr);
	EXPECT_EQ(removed.get<std::string>(zt::SYS_ERROR_TEXT),
		"could not remove file: its path leaves the files folder: \"/\" in the name");
	EXPECT_TRUE(fs::exists(outside));
	EXPECT_FALSE(fs::exists(files + "inside.txt"));
}
