// NETBIOS node-status answers as hosts send them, built field by field so
// that a test can spoil exactly one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wardex::test {

// The question name of a node-status query for "*".
inline std::string wildcardName()
{
	return "\x20"
		   "CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" +
		std::string(1, '\0');
}

struct Entry {
	std::string name16;  // 15 characters and the suffix byte
	bool group;
};
inline Entry unique(std::string name16) { return {std::move(name16), false}; }
inline Entry group(std::string name16) { return {std::move(name16), true}; }

struct Reply {
	uint16_t id = 0x1234;
	uint8_t flags = 0x84;  // response, authoritative, opcode 0
	uint8_t result = 0;
	uint16_t questions = 0;
	uint16_t answers = 1;
	std::string name = wildcardName();
	uint16_t type = 0x21;
	uint16_t klass = 1;
	std::vector<Entry> entries;
	std::optional<uint16_t> dataLength;  // default: what the entries need
	std::optional<uint8_t> count;        // default: the number of entries
	size_t cut = 0;                      // bytes to take off the end

	std::string bytes() const
	{
		auto be16 = [](uint16_t v) { return std::string{char(v >> 8), char(v & 0xff)}; };
		std::string data(1, char(count.value_or(uint8_t(entries.size()))));
		for (const Entry& e : entries)
			data += e.name16 + std::string{char(e.group ? 0x84 : 0x04), 0};
		std::string d = be16(id) + std::string{char(flags), char(result)} + be16(questions) + be16(answers) +
			std::string(4, '\0') + name + be16(type) + be16(klass) + std::string("\x00\x00\x01\x2c", 4) +
			be16(dataLength.value_or(uint16_t(data.size()))) + data;
		return d.substr(0, d.size() - cut);
	}
};

// The transaction id of a query (its first two bytes, big-endian).
inline uint16_t queryId(const std::string& query)
{
	return query.size() < 2 ? 0 : uint16_t(uint8_t(query[0]) << 8 | uint8_t(query[1]));
}

}  // namespace wardex::test
