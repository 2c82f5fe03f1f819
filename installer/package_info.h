// What a package says about itself: the header of a package file (name,
// version, build time, flags, texts, requirements, provisions, conflicts),
// read from a package part stream, and the package files found in the
// repository directories.
#pragma once

#include "installer/versions.h"

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace zt {
class PackageReader;
}

namespace installer {

struct DependencyRef {
	std::string name;               // at most 16 characters from a package file
	PackageVersion minVersion = 0;  // 0: no lower bound
	PackageVersion maxVersion = 0;  // 0: no upper bound
	int32_t flags = 0;              // in a provides list, the provision's precedence
};

// Header flags.
constexpr uint32_t kBootPackage = 1;      // part of the boot image
constexpr uint32_t kNoMetadataFiles = 2;  // keeps no text files in the database

class PackageInfo {
public:
	virtual ~PackageInfo() = default;

	// Reads the header part (1 or 18) the reader stands on and the parts that
	// follow it; the reader is left on the first part it does not know. A
	// package name that could leave its database directory fails the header
	// (nameRefused then tells why).
	bool readHeader(zt::PackageReader& parts);

	// "foo-6.40.1".
	std::string displayName() const;
	bool isPlaceholder() const { return version == 0xFFFFFFFF && buildTime == 0xFFFFFFFF; }

	std::string name;
	PackageVersion version = 0;  // 0 while not known
	uint32_t buildTime = 0;      // seconds since 1970 UTC
	uint32_t flags = 0;
	std::string text24;  // kept, not interpreted
	std::string architecture = "i386";
	std::string text2;      // kept, not interpreted
	std::string note;       // shown in the listing
	bool hasImage = false;  // kept whole as "image" in the database
	std::vector<DependencyRef> deps;
	std::vector<DependencyRef> provides;
	std::vector<DependencyRef> conflicts;
	bool isBundle = false;
	std::list<std::unique_ptr<PackageInfo>> members;  // bundle members of a package file
	bool nameRefused = false;
};

// "name" or "name-1.2".
std::string refText(const DependencyRef& ref);

// A dependency list part: u16 count, then 32-byte entries. False on a short read.
bool readDependencyList(std::istream& part, std::vector<DependencyRef>& out);

// A package file in a repository directory.
class PackageFile : public PackageInfo {
public:
	// Reads the file's header (and a bundle's member headers). False when the
	// file is not opened (refusal then says why: anything but a plain file is
	// refused at once, a link too), its length disagrees with the file's size
	// or a header is broken.
	bool open(const std::string& devicePath);
	// Whether st (of a later open of path) is the very file open() read.
	bool isWhatWasRead(const struct stat& st) const;

	std::string path;
	std::string refusal;
	dev_t device = 0;
	ino_t inode = 0;
	timespec modified{};
	uint64_t totalLength = 0;
	bool overlay = false;  // files added without touching the installed package of that name
};

}  // namespace installer
