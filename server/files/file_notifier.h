// FileNotifier: watches a directory (and, recursively, the folders below it)
// with inotify and reports entries that appear, change or go, as callbacks on
// the runner's thread. It only reports; it never touches the files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zt {
class ThinRunner;
}

class FileNotifier {
public:
	// Event kinds handed to the callback.
	static constexpr uint8_t kCreated = 0;   // created or moved in
	static constexpr uint8_t kModified = 1;  // content written
	static constexpr uint8_t kDeleted = 2;   // deleted or moved out
	static constexpr uint8_t kOther = 3;     // events were lost (the kernel's queue overflowed): read the tree again
	// A folder's tag until its owner gives it one (tagFolder).
	static constexpr uint32_t kUntagged = 0;
	// Full path of the entry (the watched directory itself for kOther), and
	// the tag of the folder it is in: what the owner keeps for that folder
	// (the files store: its object's id), carried with the folder's watch so
	// that an event needs no look-up of its folder by name.
	using Callback = std::function<void(uint8_t kind, const std::string& path, uint32_t folderTag)>;

	// Starts watching path (a trailing "/" is added). Recursive: every folder
	// below is watched too, and folders that appear later join the watch,
	// untagged: what they held before their watch is not reported, their
	// owner reads them when it tags them. Links to folders are not followed.
	// A watch that cannot be set up is logged once ("FileNotifier(<path>):
	// ...") and reports nothing. When the kernel has lost events, every
	// folder is watched again from what is on disk, untagged but the root,
	// before kOther tells the owner.
	FileNotifier(const std::string& path, Callback callback, bool recursive, zt::ThinRunner* runner = nullptr);
	~FileNotifier();
	FileNotifier(const FileNotifier&) = delete;
	FileNotifier& operator=(const FileNotifier&) = delete;

	// A recursive watcher on path.
	static std::unique_ptr<FileNotifier> start(const std::string& path, Callback callback);

	// Reports every entry of the watched folder as kCreated, then those of
	// each watched subfolder, and so on down the tree.
	void reportExisting();
	// Tags the watched folder at path (with or without a trailing "/"); a
	// folder not watched is left alone. A folder that appears again (moved,
	// made anew) is untagged until tagged again.
	void tagFolder(const std::string& path, uint32_t tag);
	// Ends the watch for good; nothing is reported afterwards.
	void stop();
	bool isActive() const { return fd_ >= 0; }
	// How many folders are watched now (the root included).
	size_t watchedFolders() const { return byWatch_.size(); }

private:
	// One watched folder. Every folder of the tree shares the one inotify
	// descriptor: a descriptor per folder would run into the per-user limit
	// of inotify instances on any sizeable tree.
	struct Folder {
		std::string path;  // with a trailing "/"
		int watch = -1;
		uint32_t tag = kUntagged;
		std::map<std::string, std::unique_ptr<Folder>> children;  // by folder name
	};

	std::unique_ptr<Folder> watchFolder(const std::string& path);
	// Every watch dropped and set up again from the disk, the root's tag
	// kept; false (the watch ended) when the root cannot be watched.
	bool watchAgain();
	void dropFolder(Folder& folder);
	void reportFolder(const Folder& folder);
	void onReadable();
	// Handles one event; false when the whole watch has ended.
	bool handleEvent(uint32_t watch, uint32_t mask, const std::string& name);

	std::string path_;
	Callback callback_;
	bool recursive_;
	zt::ThinRunner* runner_;
	int fd_ = -1;
	std::unique_ptr<Folder> root_;
	std::map<int, Folder*> byWatch_;
	std::string pending_;  // bytes of an event not yet complete
};
