// The names of the numbers that pick a kind the server knows but that no
// selection lists: a Probe's typeID (what it checks), a Notification's
// typeID (what it does) and its mail's TLS mode; and how the values of a
// field made of other numbers read (a Notification's statusList). The field reference prints them beside the field,
// so that an operator who sets one need not read the server to learn them.
//
// The probe and notification kinds are rows here, one per kind: the server
// keys its own table of each family (what runs a kind, the fields it reads,
// how it is dispatched) by these rows, and a static check there refuses a
// build in which a row has no server row or a server row no name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KindName {
	uint32_t value;
	const char* name;
};

// What a probe checks (Probe::typeID).
enum ProbeKind : uint32_t {
	PROBE_ICMP = 1,
	PROBE_RANDOM = 2,
	PROBE_TCP = 3,
	PROBE_DNS = 4,
	PROBE_SNMP = 5,
	PROBE_UDP = 6,
	PROBE_LOGIC = 7,
	PROBE_FUNCTION = 8,
};

inline constexpr KindName kProbeKinds[] = {
	{PROBE_ICMP, "icmp"},
	{PROBE_RANDOM, "random"},
	{PROBE_TCP, "tcp"},
	{PROBE_DNS, "dns"},
	{PROBE_SNMP, "snmp"},
	{PROBE_UDP, "udp"},
	{PROBE_LOGIC, "logic"},
	{PROBE_FUNCTION, "function"},
};

// What a notification does (Notification::typeID).
enum NotificationKind : uint32_t {
	NOTIFY_MAIL = 1,    // e-mail through the host's e-mail service
	NOTIFY_SYSLOG = 2,  // one syslog datagram, sent by the probe agent
	NOTIFY_POPUP = 3,   // remote actions, carried out by the clients
	NOTIFY_FLASH = 4,
	NOTIFY_BEEP = 5,
	NOTIFY_SOUND = 6,
	NOTIFY_HOST_TEXT = 7,  // a text handed to the host's text service
	NOTIFY_EXECUTE = 8,    // a command the clients run
	NOTIFY_GROUP = 9,      // other notifications
	NOTIFY_LOG = 10,       // the events log and the Log Entries
	NOTIFY_SPEAK = 11,
};

inline constexpr KindName kNotificationKinds[] = {
	{NOTIFY_MAIL, "e-mail"},
	{NOTIFY_SYSLOG, "syslog"},
	{NOTIFY_POPUP, "popup"},
	{NOTIFY_FLASH, "flash"},
	{NOTIFY_BEEP, "beep"},
	{NOTIFY_SOUND, "sound"},
	{NOTIFY_HOST_TEXT, "host text"},
	{NOTIFY_EXECUTE, "execute"},
	{NOTIFY_GROUP, "group"},
	{NOTIFY_LOG, "events log"},
	{NOTIFY_SPEAK, "speak"},
};

// Whether a server table's rows name the kinds of rows, one for one and in
// their order; Row has a member kind.
template <class Row, size_t N, size_t M>
constexpr bool keyedByKinds(const Row (&rows)[N], const KindName (&kinds)[M])
{
	if (N != M)
		return false;
	for (size_t i = 0; i < N; i++)
		if (rows[i].kind != kinds[i].value)
			return false;
	return true;
}

// The named values of a type's field ("Probe", "typeID"); empty for a field
// that is not such a kind.
const std::vector<KindName>& kindNames(const std::string& type, const std::string& field);

// How a value of a type's field reads when it is made of other numbers;
// null for other fields.
const char* fieldMeaning(const std::string& type, const std::string& field);
