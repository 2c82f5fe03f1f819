// Reading attribute blobs of the older object table.
#include "server/core/old_rows.h"

#include <cctype>

OldAttributes parseOldRow(std::string_view blob)
{
	OldAttributes out;
	size_t at = 0;
	while (at < blob.size()) {
		size_t nameLength = static_cast<uint8_t>(blob[at]);
		// Room for the length byte, the name and the two bytes of the value length: a name of 2
		// needs 5 bytes left.
		if (blob.size() - at < 1 + nameLength + 2)
			break;
		std::string name(blob.substr(at + 1, nameLength));
		size_t lengthAt = at + 1 + nameLength;
		// The casts stop bytes above 127 from turning negative; 01 2c gives 300.
		size_t valueLength = (size_t(uint8_t(blob[lengthAt])) << 8) | uint8_t(blob[lengthAt + 1]);
		size_t valueAt = lengthAt + 2;
		// The check above keeps valueAt within the blob, so this subtraction cannot wrap.
		if (blob.size() - valueAt < valueLength)
			break;
		out[name] = std::string(blob.substr(valueAt, valueLength));
		at = valueAt + valueLength;
	}
	return out;
}

std::optional<uint32_t> oldNumber(const OldAttributes& attributes, const std::string& name)
{
	auto it = attributes.find(name);
	if (it == attributes.end() || it->second.empty())
		return std::nullopt;
	const std::string& v = it->second;
	// Ten digits are enough for 4294967295 and keep stoull far from overflow; 4294967296 passes
	// here and is refused below.
	bool digits = v.size() <= 10;
	for (char c : v)
		digits = digits && std::isdigit(static_cast<unsigned char>(c));
	if (digits) {
		uint64_t n = std::stoull(v);
		if (n <= 0xffffffffull)
			return static_cast<uint32_t>(n);
		return std::nullopt;
	}
	// Digits were tried first, so the four bytes "1234" are the number 1234; 2c 01 00 00 gets here
	// and gives 300.
	if (v.size() == 4)
		return uint32_t(uint8_t(v[0])) | uint32_t(uint8_t(v[1])) << 8 | uint32_t(uint8_t(v[2])) << 16 |
			uint32_t(uint8_t(v[3])) << 24;
	return std::nullopt;
}

std::string oldU32(uint32_t value)
{
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++)
		out[size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
	return out;
}
