/*
 * Turns the leading parts of a package stream into PackageInfo fields. PackageFile::open checks
 * the file's type and length first, then lets readHeader consume the header and its optional parts
 * in their fixed order; for a bundle it repeats that for the members that follow. They share one
 * reader, so a step that succeeds must leave it on the next part, with the failed state of a short
 * read cleared.
 */
#include "installer/package_info.h"

#include "installer/confined_names.h"
#include "installer/plain_stream.h"

#include "archive/package_format.h"
#include "archive/package_reader.h"

#include <sys/stat.h>

#include <cstring>

namespace installer {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kNameSize = 16;
constexpr size_t kDependencySize = 32;

uint32_t little32(const unsigned char* bytes)
{
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A name that fills all 16 bytes has no terminating zero, so the length is bounded as well.
std::string fixedName(const unsigned char* bytes)
{
	size_t length = 0;
	while (length < kNameSize && bytes[length] != 0)
		++length;
	return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Read in steps: the part's length comes from the file and may promise far
// more than the file holds.
std::string wholePart(zt::PackageReader& parts)
{
	std::string text;
	char step[4096];
	// The last, shorter read fails but still delivers bytes; testing gcount keeps them from being
	// lost.
	while (parts.read(step, sizeof step) || parts.gcount() > 0)
		text.append(step, size_t(parts.gcount()));
	parts.clear();
	return text;
}

}  // namespace

// Entry layout: name in the first 16 bytes, lower bound at 16, upper at 24, flags at 28. A count
// of zero is a valid empty list; a list cut short returns false with the entries read so far left
// in out.
bool readDependencyList(std::istream& part, std::vector<DependencyRef>& out)
{
	unsigned char count[2];
	if (!part.read(reinterpret_cast<char*>(count), 2))
		return false;
	out.clear();
	for (unsigned n = count[0] | count[1] << 8; n > 0; --n) {
		unsigned char entry[kDependencySize];
		if (!part.read(reinterpret_cast<char*>(entry), kDependencySize))
			return false;
		out.push_back({fixedName(entry), little32(entry + 16), little32(entry + 24), int32_t(little32(entry + 28))});
	}
	return true;
}

bool PackageInfo::readHeader(zt::PackageReader& parts)
{
	int type = parts.partType();
	if (type != zt::kPartPackageHeader && type != zt::kPartBundleHeader)
		return false;
	isBundle = type == zt::kPartBundleHeader;
	unsigned char header[kHeaderSize];
	if (!parts.read(reinterpret_cast<char*>(header), kHeaderSize))
		return false;
	name = fixedName(header);
	version = little32(header + 16);
	buildTime = little32(header + 20);
	unsigned char flagBytes[4];
	// The flags are optional: a header part of just 32 bytes gives 0, and the failed read is
	// cleared so that the following parts can be read.
	if (parts.read(reinterpret_cast<char*>(flagBytes), 4)) {
		flags = little32(flagBytes);
	} else {
		flags = 0;
		parts.clear();
	}
	if (!isSafePackageName(name)) {
		nameRefused = true;
		return false;
	}

	type = parts.nextPart();
	if (type == zt::kPartText24) {
		text24 = wholePart(parts);
		type = parts.nextPart();
	}
	if (type == zt::kPartArchitecture) {
		architecture = wholePart(parts);
		type = parts.nextPart();
	} else {
		architecture = "i386";
	}
	if (type == zt::kPartText2) {
		text2 = wholePart(parts);
		type = parts.nextPart();
	}
	if (type == zt::kPartNote) {
		note = wholePart(parts);
		type = parts.nextPart();
	}
	const std::pair<int, std::vector<DependencyRef>*> lists[] = {{zt::kPartDependencies, &deps},
		{zt::kPartProvides, &provides}, {zt::kPartConflicts, &conflicts}};
	// Each list is optional but the order is fixed: a dependency part after the provides part is
	// not taken, and the reader stays on it.
	for (const auto& [listType, list] : lists) {
		if (type != listType)
			continue;
		if (!readDependencyList(parts, *list))
			return false;
		type = parts.nextPart();
	}
	if (type == zt::kPartImage)
		hasImage = true;
	return true;
}

std::string PackageInfo::displayName() const { return name + "-" + formatVersion(version); }

std::string refText(const DependencyRef& ref)
{
	return ref.minVersion == 0 ? ref.name : ref.name + "-" + formatVersion(ref.minVersion);
}

bool PackageFile::open(const std::string& devicePath)
{
	path = devicePath;
	PlainFileStream file(devicePath);
	if (!file.opened()) {
		refusal = file.refusal();
		return false;
	}
	const struct stat& st = file.status();
	device = st.st_dev;
	inode = st.st_ino;
	modified = st.st_mtim;
	zt::PackageReader parts(file, true);
	totalLength = parts.totalLength();
	if (uint64_t(st.st_size) != totalLength)
		return false;
	overlay = parts.magic() == zt::kPackageAlternateMagic;
	parts.wantedParts() = {zt::kPartBundleHeader, zt::kPartPackageHeader, zt::kPartText24, zt::kPartArchitecture,
		zt::kPartText2, zt::kPartNote, zt::kPartDependencies, zt::kPartProvides, zt::kPartConflicts, zt::kPartImage};
	parts.nextPart();
	if (!readHeader(parts))
		return false;
	if (!isBundle)
		return true;
	// readHeader only notes an image part; it is stepped over here to reach the first member.
	if (parts.partType() == zt::kPartImage)
		parts.nextPart();
	while (parts.partType() == zt::kPartPackageHeader) {
		auto member = std::make_unique<PackageInfo>();
		if (!member->readHeader(parts))
			return false;
		members.push_back(std::move(member));
		if (parts.partType() == zt::kPartImage)
			parts.nextPart();
	}
	return !members.empty();
}

// Device and inode tell a file swapped under the same path; size and modification time, to the
// nanosecond, tell one rewritten in place.
bool PackageFile::isWhatWasRead(const struct stat& st) const
{
	return st.st_dev == device && st.st_ino == inode && uint64_t(st.st_size) == totalLength &&
		st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
}

}  // namespace installer
