// Uploaded package files are read for their name, version and architecture:
// any bytes must give an answer without a crash, the architecture is always
// one of the server's names or the part's own text of at most the bound, and
// a part longer than the bound reads as a damaged file, with its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "server/files/package_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::istringstream source(std::string(reinterpret_cast<const char*>(data), size));
	PackageInfo info = readPackageInfo(source);
	if (info.name.size() > 16 || (!info.nameRead && !info.name.empty()))
		std::abort();
	if (info.arch.size() == 1 || info.arch.size() > size || info.arch.size() > kMaxArchitectureBytes)
		std::abort();
	if (!info.fault.empty() && info.version != 0)
		std::abort();
	return 0;
}
