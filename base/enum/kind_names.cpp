#include "base/enum/kind_names.h"

namespace {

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
