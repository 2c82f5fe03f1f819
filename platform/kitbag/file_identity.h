// Which file a descriptor was open on: the device and inode that tell it from
// every other file, and the size it had then. What was read once can be
// recognised when it is opened again.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace zt {

struct FileIdentity {
	uint64_t device = 0;
	uint64_t inode = 0;  // 0: no file (no file system gives a file inode 0)
	uint64_t size = 0;   // bytes

	static FileIdentity of(const struct stat& st)
	{
		return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size)};
	}
	bool known() const { return inode != 0; }
	bool operator==(const FileIdentity& other) const = default;
};

}  // namespace zt
