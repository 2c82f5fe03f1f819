// Whether a path names anything at all, a dangling symbolic link included.
#pragma once

#include <sys/stat.h>

#include <string>

namespace wardex::test {

inline bool exists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace wardex::test
