// DirReader: one directory level from readdir, with sub-readers for descent.
#include "server/files/dir_reader.h"

#include <sys/stat.h>

#include "server/files/filetool.h"

DirReader::DirReader(const std::string& path, bool recursive)
	: recursive_(recursive), dir_(::opendir(path.c_str())), base_(withTrailingSlash(path))
{
}

DirReader::~DirReader()
{
	if (dir_)
		::closedir(dir_);
}

std::string DirReader::next(bool* isFolder)
{
	if (sub_) {
		std::string inner = sub_->next(isFolder);
		if (!inner.empty())
			return subName_ + "/" + inner;
		sub_.reset();
	}
	if (!dir_)
		return {};
	while (const dirent* entry = ::readdir(dir_)) {
		std::string name = entry->d_name;
		if (name == "." || name == "..")
			continue;
		if (!recursive_ && !isFolder)
			return name;
		// The listing's type where the file system gives one: an lstat per
		// entry costs a folder of many files a call each. A link reads as a
		// link, so one to a directory is never descended (it may loop).
		bool folder = entry->d_type == DT_DIR;
		if (entry->d_type == DT_UNKNOWN) {
			struct stat st;
			folder = ::lstat((base_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
		}
		if (isFolder)
			*isFolder = folder;
		if (recursive_ && folder) {
			subName_ = name;
			sub_ = std::make_unique<DirReader>(base_ + name, true);
		}
		return name;
	}
	return {};
}
