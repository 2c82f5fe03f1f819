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

std::string DirReader::next()
{
	if (sub_) {
		std::string inner = sub_->next();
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
		if (recursive_) {
			// lstat, not d_type alone: some file systems leave d_type unknown,
			// and a link to a directory must not be descended (it may loop).
			struct stat st;
			if (::lstat((base_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
				subName_ = name;
				sub_ = std::make_unique<DirReader>(base_ + name, true);
			}
		}
		return name;
	}
	return {};
}
