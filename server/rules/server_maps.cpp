// Which of the server's map classes serves which type number.
#include "server/rules/server_maps.h"

#include <iterator>

#include "server/files/server_files.h"
#include "server/rules/config_rules.h"
#include "server/rules/device_rules.h"
#include "server/rules/device_type_rules.h"
#include "server/rules/function_rules.h"
#include "server/rules/link_type_rules.h"
#include "server/rules/network_map_element_rules.h"
#include "server/rules/network_map_rules.h"
#include "server/rules/notification_rules.h"
#include "server/rules/probe_rules.h"
#include "server/rules/service_rules.h"
#include "server/rules/snmp_profile_rules.h"
#include "server/rules/tool_rules.h"
#include "server/snmp/mib_nodes_map.h"

namespace {

template <class M>
AMsgMap* make()
{
	return new M;
}

struct ServerMapClass {
	uint32_t typeNumber;
	AMsgMap* (*make)();
};

const ServerMapClass kServerMaps[] = {
	{3, make<SrvConfigurations>},
	{4, make<SrvTools>},
	{5, make<SrvFiles>},
	{6, make<SrvVersions>},
	{10, make<SrvNetMaps>},
	{13, make<SrvProbes>},
	{14, make<SrvDeviceTypes>},
	{15, make<SrvDevices>},
	{17, make<SrvServices>},
	{24, make<SrvNotifications>},
	{34, make<SrvLinkTypes>},
	{53, make<SrvMibNodes>},
	{57, make<SrvFunctions>},
	{58, make<SrvSnmpProfiles>},
	{67, make<SrvSyslogRules>},
	{74, make<SrvNetworkMapElements>},
};

}  // namespace

AMsgMap* makeServerMap(uint32_t typeNumber)
{
	for (const ServerMapClass& entry : kServerMaps)
		if (entry.typeNumber == typeNumber)
			return entry.make();
	return nullptr;
}
