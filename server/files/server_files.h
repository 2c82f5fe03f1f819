// SrvFiles: the server's Files map (type 5). It mirrors every file and folder
// below the data directory's "files/" as a File object: a scan at start, then
// the directory watcher's events; removing an object deletes its file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/maps/config_maps.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/file_identity.h"
#include "server/files/dir_reader.h"
#include "server/files/file_notifier.h"
#include "server/files/server_versions.h"

class FileEntries;

// The File kind (FileTypeEnum) of a MIB file.
constexpr uint32_t kMibKind = 9;

// The File kind (FileTypeEnum) of a local path: 11 for a folder, else by the
// extension after the last "." (case counts; a name without "." is taken whole).
uint32_t fileKind(const std::string& path);

// What the disk says of an entry of the files folder, from one lstat (and,
// for a link, what it names); ok false when there is none. A symbolic link
// is followed only when what it names lies in the files area (the files
// folder, or the package's own files behind "default"): one that leads out,
// or nowhere, shows neither the size nor the times of anything outside,
// only its own times.
struct EntryOnDisk {
	bool ok = false;
	bool folder = false;
	bool plain = true;           // a regular file or a folder, links followed
	bool link = false;           // the entry is a symbolic link
	bool leadsOut = false;       // a link not followed: it leads out of the files area, or nowhere
	uint32_t size = 0xFFFFFFFF;  // low 32 bits of the size; all ones when unknown
	uint32_t changed = 0;        // status-change time, seconds
	uint32_t modified = 0;       // seconds
	uint32_t kind = 0;           // FileTypeEnum: a folder's, else by the name's extension
};

class SrvFiles : public Files {
public:
	SrvFiles();
	~SrvFiles() override;

	// Starts the watcher, drops objects whose file is gone (or that repeat
	// another's path, or lost their folder), refreshes the rest and adds
	// objects for what is on disk.
	void init() override;
	void stop() override;
	// A new name or folder is given the file on disk first, never replacing
	// an entry there; refused, the object unchanged, when it cannot be
	// ("could not rename file: <why>"). fullName follows, a folder's
	// contents' too: it is the store's to say, never a client's. What the
	// disk took is committed to the store before the answer.
	zt::message onSet(File* savedCopy, File* file, File* successor) override;
	// Deletes the file (a folder with its contents) before its object goes;
	// "could not remove file: <why>" when that fails, the path leads through a
	// link, or the file is one of the packaged default files.
	zt::message onRemove(File* file, File* successor) override;
	// A folder's objects go with it.
	void onRemoved(File* file) override;

	// The one gate every File passes before the store takes or acts on it,
	// whatever road it comes by (a client's rename or removal, old path and
	// new, an import's rows, the rows loaded at start): every name on its
	// folder chain, its own included, is one entry of its folder
	// (entryNameRefusal), so the path they make stays below "files/". The
	// reason, or none when it passes; a folder missing from the map (an
	// import's row before its folder) is not the gate's to refuse.
	std::optional<std::string> pathRefusal(const File& file) const;
	// The gate over every object the map holds, as the rows loaded from a
	// store come in: each that does not pass goes, its row with it, with one
	// log line. How many went; init() starts with it, an archive's import
	// runs it over the rows it is about to put in place.
	size_t dropRowsOutside();

	// The path below "files/": the folders' names and the own name joined by
	// "/"; empty when a folder on the way is missing from the map, or nameless,
	// or the folders go round in a circle.
	std::string fullNameOf(const File& file) const;
	// The files folder's path + fullNameOf(file).
	std::string localPath(const File& file) const;
	// Adds the entry name of folder parentId (BADID: top level) when it has no
	// object, refreshes it when its size or time changed. A folder's entries
	// are added after it: during the start's scan at once, else
	// kEntriesPerTurn at each turn of the loop from the next on, so that a
	// folder of any size leaves the loop serving others. The entry's
	// object, or none when it cannot be made.
	File* addFile(const std::string& name, uint32_t parentId);
	// addFile for every entry of the local folder path.
	void addDirectory(uint32_t parentId, const std::string& path);
	// How many entries of the folders to read (or objects to check after
	// lost events) are dealt with at one turn of the loop.
	static constexpr size_t kEntriesPerTurn = 256;
	// Whether entries wait to be read, or objects to be checked.
	bool reading() const { return sliceTimer_.isActive(); }
	// fullName, kind, size and times again from the disk; reported, not stored.
	void syncNode(File* file);
	// The watcher's callback: kind as FileNotifier's, the entry's full path
	// and the id of the folder object it is in (BADID: the top; its watch
	// carries it, FileNotifier::kUntagged while the folder has no object).
	// An entry that appears or goes is dealt with at once; one written to is
	// read again once it has settled (kSettleMs without a change), so that a
	// file appended to for a long time is read once, not at every write.
	// When events were lost (kOther) the whole tree is read again in slices,
	// then every object whose file is gone goes.
	void onFileEvent(uint8_t kind, const std::string& path, uint32_t folderId);
	static constexpr uint64_t kSettleMs = 1000;

	FileNotifier* notifier() const { return notifier_.get(); }

	// What a MIB file (kind 9) went through: read after it appeared or
	// changed, or gone (removed, or about to be re-read after a change).
	enum class MibFileChange { Read, Removed };
	// Called for every such MIB file; the MIB map installs one that schedules
	// its reload. None: nothing happens.
	using MibFileHook = std::function<void(const File& file, MibFileChange change)>;
	void setMibFileHook(MibFileHook hook) { mibFileHook_ = std::move(hook); }

	// The registered Versions map the package files are counted in; none when
	// the server runs without one.
	SrvVersions* versions() const;
	// The file a package file's name and version were last read from (its
	// device, inode and size then): an upload sends that file or nothing.
	// Unknown (inode 0) when the file did not read as a package.
	zt::FileIdentity packageReadFrom(uint32_t fileId) const;

protected:
	// Bookkeeping of other maps when a file goes or is replaced: its package
	// version's count drops, a MIB file goes to the MIB hook.
	virtual void onFileRemoved(File* file);

private:
	using StartStates = std::map<uint32_t, EntryOnDisk>;  // by object id

	// Kind, size and times from what the disk said; neither stored nor told.
	void applyDisk(File* file, const EntryOnDisk& disk);
	// What the content says: a package file's name, version and architecture
	// (a link's content is never read), a folder's own name as packageName.
	// Neither stored nor told. Gives the file a package version was read
	// from (unknown when none was).
	zt::FileIdentity readContent(File* file, const EntryOnDisk& disk);
	// Counts a package file under its Version (or nowhere, unread) in the
	// Versions map, and keeps which file its version was read from (readFrom)
	// for an upload; the file must be in the map, with its id.
	void countPackage(const File& file, const zt::FileIdentity& readFrom);
	// Hands a MIB file (kind 9, not a link) to the MIB hook.
	void tellMibHook(const File& file, const EntryOnDisk* disk, MibFileChange change);
	// Reads again the written entries that have settled; waits for the rest.
	void readSettled();
	// addDirectory of the whole tree, folders descended at once.
	void scanTree(const std::string& path);
	// The object of that name in folder parentId, the first by id of twins;
	// none when there is none.
	File* findEntry(uint32_t parentId, const std::string& name) const;
	// The folder's entries are read in slices from the next turn on.
	void queueRead(uint32_t folderId);
	// After lost events: the whole tree read again, then the objects checked.
	void readAgain();
	// One turn's slice of the reads and checks (an entry read, a folder
	// opened, an object checked: one each); the next turn is asked for
	// while any are left.
	void readSlice();
	// The local path of a folder object (BADID: the files folder); "" when
	// it is gone, or no folder, or nowhere.
	std::string folderPath(uint32_t folderId) const;
	void removeWithContents(File* file);
	// Why the entry cannot go from old's place to renamed's; "" once it has.
	std::string moveOnDisk(const File& old, const File& renamed) const;
	// fullName again for every object below folder whose path it changed; stored.
	void refreshPathsBelow(const File& folder);

	std::unique_ptr<FileNotifier> notifier_;
	// The objects by folder and name: a walk of the map for each entry, or
	// for each folder of a tree that goes, made the watcher's work grow
	// with the square of the files.
	std::unique_ptr<FileEntries> entries_;
	bool scanning_ = false;  // while the start's scan descends the tree at once
	// Folders whose entries are still to be read (BADID: the files folder),
	// and the one being read.
	std::deque<uint32_t> foldersToRead_;
	std::unique_ptr<DirReader> reading_;
	uint32_t readingFolder_ = BADID;
	// After lost events, once the reads are done: every object's file is
	// looked for, by ascending id from after lastChecked_ (none: the first).
	bool checkingGone_ = false;
	std::optional<uint32_t> lastChecked_;
	zt::Timer sliceTimer_{[this] { readSlice(); }};
	MibFileHook mibFileHook_;
	std::map<uint32_t, zt::FileIdentity> packagesRead_;  // file id -> what its package header was read from
	// What init() read of each object kept, while its scan runs.
	const StartStates* startStates_ = nullptr;
	// Entries written to and not read since: (folder id, name) -> monotonic
	// ms of the last write seen.
	std::map<std::pair<uint32_t, std::string>, uint64_t> settling_;
	zt::Timer settleTimer_{[this] { readSettled(); }};
};
