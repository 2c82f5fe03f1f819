/*
 * Opens the flash device read-only, issues MEMGETINFO and compares the reported erase size with
 * 0x40000, which is 256 * 1024 bytes.
 */
#include "installer/flash_geometry.h"

#include "installer/router_paths.h"

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace installer {

bool flashErase256k()
{
	int fd = ::open(hostPath(kFlashGeometryDevice).c_str(), O_RDONLY);
	if (fd < 0)
		return false;
	mtd_info_user info{};
	int answered = ::ioctl(fd, MEMGETINFO, &info);
	::close(fd);
	return answered == 0 && info.erasesize == 0x40000;
}

}  // namespace installer
