/*
 * Separates this process's mounts from the host's and keeps one tmpfs, whose path in at_ marks it
 * as mounted.
 */
#include "tests/support/private_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace wardex::test {

bool enterPrivateMountNamespace(std::string* why)
{
	// The new namespace starts as a copy that may still propagate mounts to the old one, until /
	// is made private recursively.
	if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
		return true;
	if (why)
		*why = std::strerror(errno);
	return false;
}

PrivateTmpfs::~PrivateTmpfs() { unmount(); }

void PrivateTmpfs::unmount()
{
	if (!at_.empty())
		::umount2(at_.c_str(), MNT_DETACH);
	at_.clear();
}

bool PrivateTmpfs::mount(const std::string& at, const std::string& options, std::string* why)
{
	if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
		if (why)
			*why = std::strerror(errno);
		return false;
	}
	at_ = at;
	return true;
}

}  // namespace wardex::test
