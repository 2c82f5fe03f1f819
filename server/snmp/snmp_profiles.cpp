// Profiles from the Snmp Profiles map, defaults from the configuration.
#include "server/snmp/snmp_profiles.h"

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "common/msgmap/amsgmap.h"

// Looks settings up in the maps on each call and keeps nothing, so a changed configuration counts
// from the next request. The first object of the configuration map is taken as the configuration.
ServerConfiguration* snmpSettings(const MapServices& maps)
{
	AMsgMap* configs = maps.findMap(typeInterface(TypeIndex::ServerConfiguration)->number());
	return configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
}

uint32_t MapSnmpProfiles::configuredAgent() const
{
	ServerConfiguration* config = snmpSettings(maps_);
	return config ? config->agentID : 0;
}

ref<SnmpProfile> MapSnmpProfiles::profile(uint32_t id) const
{
	if (id == 0 || id == BADID) {
		ServerConfiguration* config = snmpSettings(maps_);
		id = config ? config->snmpProfileID : BADID;
	}
	// An id that is not in the map, the configured one included, ends at the built-in default.
	if (AMsgMap* profiles = maps_.findMap(typeInterface(TypeIndex::SnmpProfile)->number()))
		if (auto* found = dynamic_cast<SnmpProfile*>(profiles->find(id)))
			return found;
	return Common::current()->defaultSnmpProfile();
}
