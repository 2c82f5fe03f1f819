// The SNMP profiles and agent the server's settings give: the Snmp Profiles
// map and the Server Configuration's defaults, read as the refresher, the
// MAC poll and the oid() functions need them.
#pragma once

#include <cstdint>

#include "common/msgmap/map_services.h"
#include "server/snmp/snmp_refresher.h"

class ServerConfiguration;

// The Server Configuration object; none before its map is loaded.
ServerConfiguration* snmpSettings(const MapServices& maps);

class MapSnmpProfiles : public SnmpProfileSource {
public:
	explicit MapSnmpProfiles(const MapServices& maps) : maps_(maps) {}
	uint32_t configuredAgent() const override;
	ref<SnmpProfile> profile(uint32_t id) const override;

private:
	const MapServices& maps_;
};
