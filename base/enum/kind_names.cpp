#include "base/enum/kind_names.h"

namespace {

struct FieldMeaning {
	const char* type;
	const char* field;
	const char* text;
};

struct KindField {
	const char* type;
	const char* field;
	std::vector<KindName> names;
};

// The server's probe runners and notification senders act on these numbers;
// a test holds the two lists equal.
const KindField kKindFields[] = {
	{"Probe", "typeID",
		{{1, "icmp"}, {2, "random"}, {3, "tcp"}, {4, "dns"}, {5, "snmp"}, {6, "udp"}, {7, "logic"}, {8, "function"}}},
	{"Notification", "typeID",
		{{1, "e-mail"}, {2, "syslog"}, {3, "popup"}, {4, "flash"}, {5, "beep"}, {6, "sound"}, {7, "host text"},
			{8, "execute"}, {9, "group"}, {10, "events log"}, {11, "speak"}}},
	{"Notification", "mailTlsMode", {{0, "none"}, {1, "STARTTLS"}, {2, "TLS from the first byte"}}},
};

// Fields whose values are made of other numbers.
const FieldMeaning kFieldMeanings[] = {
	{"Notification", "statusList",
		"each value is a change of a service's status, (previous status << 16) | new status: 0x10002 is up to "
		"down; statuses 0 unknown, 1 up, 2 down, 3 acked, 4 unstable"},
};

}  // namespace

const std::vector<KindName>& kindNames(const std::string& type, const std::string& field)
{
	static const std::vector<KindName> none;
	for (const KindField& k : kKindFields)
		if (type == k.type && field == k.field)
			return k.names;
	return none;
}

const char* fieldMeaning(const std::string& type, const std::string& field)
{
	for (const FieldMeaning& m : kFieldMeanings)
		if (type == m.type && field == m.field)
			return m.text;
	return nullptr;
}
