// The default SNMP profiles.
#include "server/rules/snmp_profile_rules.h"

#include <cstdint>

#include "server/rules/config_rules.h"
#include "server/rules/default_objects.h"

namespace {

struct DefaultProfile {
	const char* name;
	uint32_t version;  // SnmpVersionEnum; BADID: no SNMP
	const char* community;
	uint32_t port;
};

// The first is the configuration's default.
const DefaultProfile kDefaultProfiles[] = {
	{"v1-public", 0, "public", 161},
	{"v2-public", 1, "public", 161},
	{"no-snmp", BADID, "", 0},
};

}  // namespace

// Empty map: "v1-public", "v2-public" and "no-snmp", and the
// configuration's snmpProfileID becomes "v1-public". Otherwise a
// snmpProfileID that names no profile becomes the first profile's id.
void SrvSnmpProfiles::init()
{
	ServerConfiguration* config = serverConfig(services());
	if (size()) {
		if (config && !find(config->snmpProfileID)) {
			config->snmpProfileID = next(nullptr)->id;
			configChanged(services(), config);
		}
		return;
	}
	std::vector<uint32_t> ids = addDefaults<SnmpProfile>(*this, kDefaultProfiles,
		[](const DefaultProfile& d, SnmpProfile& profile) {
			profile.version = d.version;
			profile.community = d.community;
			profile.port = d.port;
		});
	if (config) {
		config->snmpProfileID = ids.front();
		configChanged(services(), config);
	}
}
