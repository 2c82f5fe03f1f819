// Building and reading the header blocks of backup archives.
#include "archive/tar_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Field offsets and widths of the header block.
constexpr size_t kModeAt = 100, kUidAt = 108, kGidAt = 116, kIdWidth = 8;
constexpr size_t kSizeAt = 124, kMtimeAt = 136, kTimeWidth = 12;
constexpr size_t kChecksumAt = 148, kChecksumWidth = 8;
constexpr size_t kTypeAt = 156;
constexpr size_t kLinkNameAt = 157;
// POSIX ustar: the magic "ustar" with its zero byte (GNU tars write "ustar "
// and keep other fields where the prefix would be), and the name's prefix.
constexpr size_t kMagicAt = 257;
constexpr char kPosixMagic[] = "ustar";  // with its zero byte: 6 bytes
constexpr size_t kPrefixAt = 345, kPrefixWidth = 155;

// Backups hold passwords: whoever extracts one, even root with a tool that
// keeps the recorded modes and owners, gets files only the owner can read,
// owned by root.
constexpr const char* kFileMode = "0000600";
constexpr const char* kDirectoryMode = "0000700";
constexpr const char* kOwner = "0000000";

constexpr unsigned char kBase256Mark = 0x80;

struct Sums {
	int64_t signedSum = 0;
	uint64_t unsignedSum = 0;
};

// Both byte sums of a block, with the checksum field counted as spaces.
Sums blockSums(const TarBlock& block)
{
	Sums sums;
	for (size_t i = 0; i < kTarBlockSize; ++i) {
		char c = i >= kChecksumAt && i < kChecksumAt + kChecksumWidth ? ' ' : block[i];
		sums.signedSum += static_cast<signed char>(c);
		sums.unsignedSum += static_cast<unsigned char>(c);
	}
	return sums;
}

}  // namespace

bool writeTarNumber(char* field, size_t width, uint64_t value)
{
	const size_t digits = width - 1;
	if (digits * 3 >= 64 || value < (uint64_t(1) << (3 * digits))) {
		std::snprintf(field, width, "%0*llo", int(digits), static_cast<unsigned long long>(value));
		return true;
	}
	std::memset(field, 0, width);
	field[0] = char(kBase256Mark);
	for (size_t i = width - 1; i > 0 && value > 0; --i, value >>= 8)
		field[i] = char(value & 0xff);
	return value == 0;
}

bool readTarNumber(const char* field, size_t width, uint64_t& value)
{
	value = 0;
	if (static_cast<unsigned char>(field[0]) == kBase256Mark) {
		for (size_t i = 1; i < width; ++i) {
			if (value >> 55)
				return false;
			value = value << 8 | static_cast<unsigned char>(field[i]);
		}
		return true;
	}
	size_t i = 0;
	while (i < width && field[i] == ' ')
		++i;
	size_t first = i;
	for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
		if (value >> 61)
			return false;
		value = value << 3 | uint64_t(field[i] - '0');
	}
	if (i == first)
		return false;
	return i == width || field[i] == '\0' || field[i] == ' ';
}

TarBlock tarHeaderBlock(const std::string& name, char type, uint64_t size, uint64_t mtime)
{
	TarBlock block{};
	size_t length = std::min(name.size(), kTarNameWidth - 1);
	std::replace_copy(name.begin(), name.begin() + long(length), block.begin(), '\\', '/');
	std::memcpy(&block[kModeAt], type == kTarDirectory ? kDirectoryMode : kFileMode, kIdWidth);
	std::memcpy(&block[kUidAt], kOwner, kIdWidth);
	std::memcpy(&block[kGidAt], kOwner, kIdWidth);
	writeTarNumber(&block[kSizeAt], kTimeWidth, size);
	writeTarNumber(&block[kMtimeAt], kTimeWidth, mtime);
	block[kTypeAt] = type;
	Sums sums = blockSums(block);
	// Names with many bytes of 0x80 and above can make the signed sum
	// negative, which six octal digits cannot hold; readers take either sum.
	uint64_t checksum = sums.signedSum >= 0 ? uint64_t(sums.signedSum) : sums.unsignedSum;
	std::snprintf(&block[kChecksumAt], kChecksumWidth - 1, "%06llo", static_cast<unsigned long long>(checksum));
	block[kChecksumAt + kChecksumWidth - 1] = ' ';
	return block;
}

TarHeaderStatus parseTarHeader(const TarBlock& block, TarHeader& header)
{
	uint64_t stored = 0;
	Sums sums = blockSums(block);
	if (!readTarNumber(&block[kChecksumAt], kChecksumWidth, stored) ||
		(stored != sums.unsignedSum && int64_t(stored) != sums.signedSum)) {
		bool zero = std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
		return zero ? TarHeaderStatus::zero : TarHeaderStatus::badChecksum;
	}
	if (!readTarNumber(&block[kSizeAt], kTimeWidth, header.size))
		return TarHeaderStatus::badSize;
	header.name.assign(block.data(), strnlen(block.data(), kTarNameWidth));
	if (std::memcmp(&block[kMagicAt], kPosixMagic, sizeof kPosixMagic) == 0) {
		size_t prefix = strnlen(&block[kPrefixAt], kPrefixWidth);
		if (prefix > 0)
			header.name = std::string(&block[kPrefixAt], prefix) + "/" + header.name;
	}
	header.linkName.assign(&block[kLinkNameAt], strnlen(&block[kLinkNameAt], kTarNameWidth));
	header.type = block[kTypeAt];
	return TarHeaderStatus::valid;
}

std::string readPaxRecords(std::string_view data, PaxFields& fields)
{
	while (!data.empty()) {
		size_t space = data.find(' ');
		if (space == 0 || space == std::string_view::npos || space > 20)
			return "a pax record without its length";
		uint64_t length = 0;
		for (size_t i = 0; i < space; ++i) {
			if (data[i] < '0' || data[i] > '9')
				return "a pax record without its length";
			length = length * 10 + uint64_t(data[i] - '0');
			if (length > data.size())
				return "a pax record of a wrong length";
		}
		if (length <= space + 1 || length > data.size() || data[length - 1] != '\n')
			return "a pax record of a wrong length";
		std::string_view record = data.substr(space + 1, length - space - 2);
		size_t equals = record.find('=');
		if (equals == 0 || equals == std::string_view::npos)
			return "a pax record without a keyword";
		std::string_view keyword = record.substr(0, equals);
		std::string_view value = record.substr(equals + 1);
		std::optional<std::string>* field = keyword == "path" ? &fields.path
			: keyword == "linkpath"                           ? &fields.linkPath
															  : nullptr;
		if (field) {
			if (value.find('\0') != std::string_view::npos)
				return "a pax " + std::string(keyword) + " holding a zero byte";
			if (value.empty())
				field->reset();
			else
				*field = std::string(value);
		}
		data.remove_prefix(length);
	}
	return "";
}

std::string tarProgressText(uint64_t done, uint64_t total)
{
	if (total == 0 || done >= total)
		return "100% complete";
	// done * 100 / total without a 128-bit integer, which 32-bit targets
	// lack: done added 100 times, total taken off whenever the sum reaches
	// it (the remainder stays below total, so nothing overflows).
	uint64_t percent = 0;
	for (uint64_t i = 0, remainder = 0; i < 100; i++) {
		if (remainder >= total - done) {
			remainder -= total - done;
			percent++;
		} else {
			remainder += done;
		}
	}
	return std::to_string(percent) + "% complete";
}
