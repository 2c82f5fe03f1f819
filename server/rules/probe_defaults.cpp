// The default probes' table and the datagrams of the udp probes.
#include "server/rules/probe_defaults.h"

#include "common/maps/snmp_table_map.h"

namespace {

// Supplies the table of built-in probes and builds the raw datagrams of its two udp entries. The
// table is filled on the first call of defaultProbes, which takes three function entries from
// usageProbe and the radius and netbios requests from their builders. Both builders write 16-bit
// fields through bigEndian16, so their strings contain zero bytes and have to be handled by size,
// not as C strings. The radius entry's expected answer repeats the identifier its request carries,
// which ties the two together.
constexpr uint32_t kInteger = 2;
constexpr uint32_t kOctetString = 4;
constexpr uint32_t kEquals = 1;
constexpr uint32_t kDiffers = 2;
constexpr uint32_t kMatchesRegexp = 7;

// Any resolvable name serves; this one belongs to the maker.
constexpr const char* kDnsProbeName = "www.brenvik.com";

// A function probe that is available while what() is above 0 ("down" otherwise).
DefaultProbe usageProbe(const char* name, const char* size, const char* usage)
{
	// For "memory" this is "mem_size() > 0". The same text goes into the error expression, so the
	// error is empty exactly while the availability test holds.
	std::string available = std::string(size) + " > 0";
	return {.name = name,
		.kind = PROBE_FUNCTION,
		.functionAvailable = available,
		.functionError = "if(" + available + ", \"\", \"down\")",
		.functionValue = usage,
		.functionUnit = "%"};
}

// High byte first whatever the host's byte order: 0x20a8 gives 0x20, 0xa8. The braces take two
// chars, so 0 still yields two bytes.
std::string bigEndian16(uint16_t v) { return {char(v >> 8), char(v & 0xff)}; }

}  // namespace

std::string radiusAccessRequest()
{
	constexpr uint8_t kAccessRequest = 1;
	// A RADIUS reply echoes this byte, and the radius entry's receive1 expects 0x44 second, so
	// both change together.
	constexpr uint8_t kIdentifier = 0x44;
	constexpr uint8_t kUserName = 1;
	constexpr uint8_t kUserPassword = 2;
	// The header's authenticator field is 16 bytes wide; another length would shift the attributes
	// after it.
	const std::string authenticator = "WardexProbeAuth!";  // 16 bytes, fixed dummy
	const std::string user = "wdex";
	// RADIUS carries this attribute's value in blocks of 16 bytes, so the length has to stay a
	// multiple of 16.
	const std::string password = "wardex-probe-pw!";  // 16 bytes, fixed dummy
	std::string body;
	body += char(kUserName);
	// An attribute's length counts its own type and length bytes: 2 + 4 = 6 here, 2 + 16 = 18 for
	// the password.
	body += char(2 + user.size());
	body += user;
	body += char(kUserPassword);
	body += char(2 + password.size());
	body += password;
	std::string packet;
	packet += char(kAccessRequest);
	packet += char(kIdentifier);
	// Code, identifier and this field take 4 bytes: 4 + 16 + 24 = 44. The body is built first
	// because its size is needed here.
	packet += bigEndian16(uint16_t(4 + authenticator.size() + body.size()));
	packet += authenticator;
	packet += body;
	// Lies beyond the length field: the datagram has 45 bytes while the field says 44, and RADIUS
	// treats the excess as padding.
	packet += '\0';
	return packet;
}

std::string netbiosNodeStatusRequest()
{
	std::string packet;
	packet += bigEndian16(0x20a8);  // transaction id
	packet += bigEndian16(0);       // flags
	// Has to match the single name, type and class written below.
	packet += bigEndian16(1);       // questions
	packet += bigEndian16(0);       // answers
	packet += bigEndian16(0);       // authority records
	packet += bigEndian16(0);       // additional records
	// "*" in the first-level encoding: 'C','K' then 15 blanks as "CA" pairs.
	packet += char(32);
	// Each half-byte is added to 'A': "*" is 0x2a, so 2 gives 'C' and 10 gives 'K'. The 30 'A's
	// are fifteen zero bytes, making the 32 characters announced above.
	packet += "CK" + std::string(30, 'A');
	// A zero-length label ends the name; the whole is 12 + 34 + 4 = 50 bytes.
	packet += '\0';
	packet += bigEndian16(0x0021);  // NBSTAT
	packet += bigEndian16(1);       // class IN
	return packet;
}

const std::vector<DefaultProbe>& defaultProbes()
{
	// Built once and shared by reference. SrvProbes::init looks entries up by name, so renaming
	// one here makes the next start add a probe under the new name beside the stored one.
	static const std::vector<DefaultProbe> probes = {
		{.name = "ping", .kind = PROBE_ICMP},
		{.name = kRandomProbeName, .kind = PROBE_RANDOM},
		{.name = "tcp echo", .kind = PROBE_TCP, .port = 7, .send1 = "Hey Wardex!", .receive1 = "^Hey Wardex!"},
		{.name = "ftp",
			.kind = PROBE_TCP,
			.port = 21,
			.firstReceive = true,
			.receive1 = "^220 .*",
			.send2 = "USER admin\r\n",
			.receive2 = "^331"},
		{.name = "ssh", .kind = PROBE_TCP, .port = 22, .onlyConnect = true},
		{.name = "telnet", .kind = PROBE_TCP, .port = 23, .onlyConnect = true},
		{.name = "smtp",
			.kind = PROBE_TCP,
			.port = 25,
			.firstReceive = true,
			.receive1 = "^220.*SMTP",
			.send2 = "EHLO admin\r\n",
			.receive2 = "^250.*"},
		{.name = "time", .kind = PROBE_TCP, .port = 37, .firstReceive = true, .receive1 = "^."},
		{.name = "gopher", .kind = PROBE_TCP, .port = 70, .send1 = "\r\n", .receive1 = "^."},
		{.name = "http", .kind = PROBE_TCP, .port = 80, .send1 = "HEAD / HTTP/1.0\r\n\r\n", .receive1 = "^HTTP/1\\."},
		{.name = "pop3", .kind = PROBE_TCP, .port = 110, .firstReceive = true, .receive1 = "^\\+OK "},
		{.name = "nntp", .kind = PROBE_TCP, .port = 119, .firstReceive = true, .receive1 = "^2"},
		{.name = "imap4", .kind = PROBE_TCP, .port = 143, .firstReceive = true, .receive1 = "^."},
		{.name = "printer", .kind = PROBE_TCP, .port = 515, .onlyConnect = true},
		{.name = "talmor management", .kind = PROBE_TCP, .port = 8291, .onlyConnect = true},
		{.name = "dns", .kind = PROBE_DNS, .port = 53, .dnsName = kDnsProbeName},
		{.name = "brenvik",
			.kind = PROBE_SNMP,
			.port = 161,
			.snmpOid = {1, 3, 6, 1, 4, 1, kMakerEnterpriseNumber, 1, 1, 4, 4, 0},
			.snmpOidType = kOctetString,
			.snmpCompareMethod = kDiffers,
			.note = "This service is useful only for Brenvik device identification"},
		{.name = "windows",
			.kind = PROBE_SNMP,
			.port = 161,
			.snmpOid = {1, 3, 6, 1, 4, 1, 77, 1, 1, 1, 0},
			.snmpOidType = kOctetString,
			.snmpCompareMethod = kDiffers,
			.note = "This service is useful only for Windows computer identification"},
		{.name = "hp jetdirect",
			.kind = PROBE_SNMP,
			.port = 161,
			.snmpOid = {1, 3, 6, 1, 4, 1, 11, 2, 4, 3, 1, 12, 1, 2, 1},
			.snmpOidType = kOctetString,
			.snmpCompareMethod = kMatchesRegexp,
			.snmpValueString = "HP JETDIRECT",
			.note = "This service is useful only for HP Jet Direct printer server indentification"},
		{.name = "switch",
			.kind = PROBE_SNMP,
			.port = 161,
			.snmpAvailIfUp = true,
			.snmpOid = {1, 3, 6, 1, 2, 1, 17, 1, 1, 0},
			.snmpOidType = kOctetString,
			.snmpCompareMethod = kDiffers,
			.note = "This service is useful only for Switch identification"},
		{.name = "router",
			.kind = PROBE_SNMP,
			.port = 161,
			.snmpAvailIfUp = true,
			.snmpOid = {1, 3, 6, 1, 2, 1, 4, 1, 0},
			.snmpOidType = kInteger,
			.snmpCompareMethod = kEquals,
			.snmpValueNumber = 1,
			.note = "This service is useful only for Router identification"},
		{.name = "radius",
			.kind = PROBE_UDP,
			.port = 1812,
			.send1 = radiusAccessRequest(),
			.receive1 = std::string("\x03\x44", 2)},
		{.name = "netbios", .kind = PROBE_UDP, .port = 137, .send1 = netbiosNodeStatusRequest(), .receive1 = "^."},
		{.name = "cpu",
			.kind = PROBE_FUNCTION,
			.functionAvailable = "cpu_usage_available()",
			.functionError = "if(cpu_usage_available(), \"\", \"down\")",
			.functionValue = "cpu_usage()",
			.functionUnit = "%"},
		usageProbe("memory", "mem_size()", "mem_usage()"),
		usageProbe("virtual memory", "virtual_mem_size()", "virtual_mem_usage()"),
		usageProbe("disk", "hdd_size()", "hdd_usage()"),
	};
	return probes;
}
