/*
 * Maps device paths through platformPath and tests them with lstat, so a dangling link counts as
 * existing.
 */
#include "installer/router_paths.h"

#include "platform/bedrock/paths.h"

#include <sys/stat.h>

namespace installer {

std::string hostPath(const std::string& devicePath) { return zt::platformPath(devicePath); }

bool pathExists(const std::string& devicePath)
{
	struct stat st {};
	return ::lstat(hostPath(devicePath).c_str(), &st) == 0;
}

}  // namespace installer
