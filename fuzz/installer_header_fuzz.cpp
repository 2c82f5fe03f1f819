// Package headers and dependency lists as the installer reads them from a
// package file (its own and a bundle's members): any bytes give an answer
// without a crash, and a header that is accepted never names a place outside
// its database directory.
#include "installer/confined_names.h"
#include "installer/package_info.h"

#include "archive/package_reader.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string bytes(reinterpret_cast<const char*>(data), size);
	std::istringstream source(bytes);
	zt::PackageReader parts(source, true);
	parts.wantedParts() = {18, 1, 24, 16, 2, 23, 3, 19, 17, 21};
	parts.nextPart();
	installer::PackageInfo header;
	while (parts.partType() == 1 || parts.partType() == 18) {
		installer::PackageInfo member;
		if (!member.readHeader(parts))
			break;
		if (!installer::isSafePackageName(member.name) || member.name.size() > 16)
			std::abort();
		for (const auto* list : {&member.deps, &member.provides, &member.conflicts})
			for (const installer::DependencyRef& ref : *list)
				if (ref.name.size() > 16)
					std::abort();
		if (parts.partType() == 21)
			parts.nextPart();
	}

	// The same bytes as one dependency list.
	std::istringstream listSource(bytes);
	std::vector<installer::DependencyRef> refs;
	if (installer::readDependencyList(listSource, refs) && size < 2 + 32 * refs.size())
		std::abort();
	return 0;
}
