// DirReader: lists a directory's entries one by one, optionally descending
// into its subdirectories (a directory's name comes before its contents).
// Links to directories are listed but never descended.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

class DirReader {
public:
	// A directory that cannot be opened reads as empty.
	DirReader(const std::string& path, bool recursive);
	~DirReader();
	DirReader(const DirReader&) = delete;
	DirReader& operator=(const DirReader&) = delete;

	// The next entry's name relative to the directory ("a", "a/x", ...), in
	// the file system's order per level; "" when done. "." and ".." are skipped.
	// isFolder, when given, says whether the entry is a directory itself
	// (a link to one is not): from the listing where the file system tells,
	// else from an lstat.
	std::string next(bool* isFolder = nullptr);
	bool isOpen() const { return dir_ != nullptr; }

private:
	bool recursive_;
	DIR* dir_;
	std::string base_;  // with a trailing "/"
	std::string subName_;
	std::unique_ptr<DirReader> sub_;
};
