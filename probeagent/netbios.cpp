// Building the NETBIOS node-status query and reading its answer.
#include "probeagent/netbios.h"

namespace probeagent {

namespace {

// The question name: length 32, the first-level encoding of "*" padded with
// NUL bytes ("CK" then thirty "A"), and the terminating root label.
const std::string kWildcardName = std::string("\x20") + "CK" + std::string(30, 'A') + std::string(1, '\0');

constexpr size_t kHeaderBytes = 12;
constexpr size_t kNameOffset = 12;
constexpr size_t kTypeOffset = 46;
constexpr size_t kClassOffset = 48;
constexpr size_t kDataLengthOffset = 54;
constexpr size_t kDataOffset = 56;  // the name count, then the entries
constexpr size_t kEntryBytes = 18;  // 15 name characters, suffix, 2 flag bytes
constexpr size_t kNameBytes = 16;   // name characters and suffix
constexpr uint16_t kTypeNbstat = 0x0021;
constexpr uint16_t kClassIn = 0x0001;
constexpr uint8_t kGroupBit = 0x80;

uint16_t be16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

void putBe16(std::string& b, uint16_t v)
{
	b += char(v >> 8);
	b += char(v & 0xff);
}

// An entry's 16 bytes as a name: trailing NUL bytes, then trailing blanks go;
// a name starting with 0x01 (a browser election record) counts as none.
std::string entryName(std::string_view raw)
{
	while (!raw.empty() && raw.back() == '\0')
		raw.remove_suffix(1);
	while (!raw.empty() && raw.back() == ' ')
		raw.remove_suffix(1);
	if (!raw.empty() && raw.front() == '\x01')
		return {};
	return std::string(raw);
}

NetbiosParse dropped(std::string problem = {}) { return NetbiosParse{std::nullopt, std::move(problem)}; }

}  // namespace

std::string netbiosQuery(uint16_t transactionId)
{
	std::string q;
	q.reserve(kNetbiosQueryBytes);
	putBe16(q, transactionId);
	putBe16(q, 0x0000);  // flags: query, opcode 0
	putBe16(q, 1);       // questions
	putBe16(q, 0);       // answers
	putBe16(q, 0);       // authority records
	putBe16(q, 0);       // additional records
	q += kWildcardName;
	putBe16(q, kTypeNbstat);
	putBe16(q, kClassIn);
	return q;
}

NetbiosParse parseNetbiosReply(std::string_view d)
{
	if (d.size() < kHeaderBytes)
		return dropped("NETBIOS: too small");
	uint8_t flags = uint8_t(d[2]);
	if (!(flags & 0x80))
		return dropped("NETBIOS: not a response");
	if (flags & 0x78)
		return dropped("NETBIOS: not a name query");
	if (uint8_t result = uint8_t(d[3]) & 0x0f)
		return dropped("NETBIOS: error " + std::to_string(result));
	if (be16(d, 4) != 0)
		return dropped();
	if (be16(d, 6) == 0)
		return dropped("NETBIOS: no answer");
	if (d.size() < kTypeOffset)
		return dropped();
	if (d.substr(kNameOffset, kWildcardName.size()) != kWildcardName)
		return dropped("NETBIOS: bad name");
	if (d.size() < kDataOffset)
		return dropped();
	if (be16(d, kTypeOffset) != kTypeNbstat)
		return dropped("NETBIOS: bad type");
	if (be16(d, kClassOffset) != kClassIn)
		return dropped("NETBIOS: bad class");
	size_t dataLength = be16(d, kDataLengthOffset);
	if (dataLength == 0 || d.size() < kDataOffset + dataLength)
		return dropped();

	NetbiosAnswer answer;
	answer.transactionId = be16(d, 0);
	size_t count = uint8_t(d[kDataOffset]);
	size_t at = kDataOffset + 1;
	size_t end = kDataOffset + dataLength;
	for (size_t i = 0; i < count; i++, at += kEntryBytes) {
		if (end < at + kEntryBytes)
			return dropped();  // a cut entry, its flags missing or less
		std::string name = entryName(d.substr(at, kNameBytes));
		bool group = uint8_t(d[at + kNameBytes]) & kGroupBit;
		std::string& slot = group ? answer.groupName : answer.uniqueName;
		if (slot.empty())
			slot = std::move(name);
	}
	return NetbiosParse{std::move(answer), {}};
}

}  // namespace probeagent
