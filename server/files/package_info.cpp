// Reading a package file's name, version and architecture.
#include "server/files/package_info.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "archive/package_format.h"
#include "archive/package_reader.h"

namespace {

constexpr size_t kHeaderPartSize = 32;  // name[16], version u32, u32 more, 8 spare
constexpr size_t kNameSize = 16;

struct ArchName {
	std::string_view text;
	const char* name;
};
constexpr ArchName kArchNames[] = {{"i386", "x86"}, {"mipsel", "mipsle"}, {"mips", "mipsbe"}};

uint32_t littleU32(const uint8_t* bytes)
{
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The architecture part's text, or nothing (with the reason) when the part
// is longer than any name kept or ends before its length. A longer part is
// not read at all: its length is only what the file claims.
std::optional<std::string> readArchitecture(zt::PackageReader& reader, std::string& fault)
{
	uint32_t length = reader.partLength();
	if (length > kMaxArchitectureBytes) {
		fault = "its architecture part claims " + std::to_string(length) + " bytes, more than " +
			std::to_string(kMaxArchitectureBytes);
		return std::nullopt;
	}
	char text[kMaxArchitectureBytes];
	if (!reader.read(text, length))
		return std::nullopt;
	return std::string(text, length);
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
			std::optional<std::string> text = readArchitecture(reader, info.fault);
			if (!text) {
				info.version = 0;
				break;
			}
			info.arch = packageArchitecture(*text);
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
