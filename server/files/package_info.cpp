// Reading a package file's name, version and architecture.
#include "server/files/package_info.h"

#include <cstring>
#include <string_view>

#include "archive/package_format.h"
#include "archive/package_reader.h"

namespace {

constexpr size_t kHeaderPartSize = 32;  // name[16], version u32, u32 more, 8 spare
constexpr size_t kNameSize = 16;
constexpr size_t kChunk = 4096;  // bytes read at a time, so a lying length costs nothing

struct ArchName {
	std::string_view text;
	const char* name;
};
constexpr ArchName kArchNames[] = {{"i386", "x86"}, {"mipsel", "mipsle"}, {"mips", "mipsbe"}};

uint32_t littleU32(const uint8_t* bytes)
{
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The whole current part, or false when it ends before its length.
bool readWholePart(zt::PackageReader& reader, std::string& out)
{
	uint32_t left = reader.partLength();
	char buffer[kChunk];
	while (left > 0) {
		uint32_t size = left < kChunk ? left : uint32_t(kChunk);
		if (!reader.read(buffer, size))
			return false;
		out.append(buffer, size);
		left -= size;
	}
	return true;
}

}  // namespace

std::string packageArchitecture(const std::string& text)
{
	if (text.size() < 2)
		return {};
	for (const ArchName& a : kArchNames)
		if (text == a.text)
			return a.name;
	return text;
}

PackageInfo readPackageInfo(std::istream& source)
{
	PackageInfo info;
	zt::PackageReader reader(source, false);
	reader.wantedParts() = {zt::kPartBundleHeader, zt::kPartPackageHeader, zt::kPartArchitecture};
	bool bundleHeader = false;
	bool header = false;
	bool architecture = false;
	while (!(header && architecture)) {
		int type = reader.nextPart();
		if (type < 0)
			break;
		if (type == zt::kPartArchitecture) {
			std::string text;
			if (!readWholePart(reader, text)) {
				info.version = 0;
				break;
			}
			info.arch = packageArchitecture(text);
			architecture = true;
			continue;
		}
		if (type == zt::kPartPackageHeader && bundleHeader)
			continue;  // a bundle's own header names it; its packages' do not
		uint8_t bytes[kHeaderPartSize];
		if (!reader.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
			info.version = 0;
			break;
		}
		const char* name = reinterpret_cast<const char*>(bytes);
		info.name.assign(name, strnlen(name, kNameSize));
		info.nameRead = true;
		info.version = littleU32(bytes + kNameSize);
		header = true;
		bundleHeader = bundleHeader || type == zt::kPartBundleHeader;
	}
	return info;
}
