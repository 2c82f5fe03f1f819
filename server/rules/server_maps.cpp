// Which of the server's map classes serves which type number.
#include "server/rules/server_maps.h"

#include <iterator>

#include "base/schema/type_numbers.h"
#include "server/rules/chart_rules.h"
#include "server/rules/config_rules.h"
#include "server/rules/device_rules.h"
#include "server/rules/device_type_rules.h"
#include "server/rules/file_rules.h"
#include "server/rules/function_rules.h"
#include "server/rules/link_rules.h"
#include "server/rules/link_type_rules.h"
#include "server/rules/network_map_element_rules.h"
#include "server/rules/network_map_rules.h"
#include "server/rules/network_rules.h"
#include "server/rules/notification_rules.h"
#include "server/rules/probe_rules.h"
#include "server/rules/service_rules.h"
#include "server/rules/snmp_profile_rules.h"
#include "server/rules/tool_rules.h"
#include "server/snmp/mib_nodes_map.h"

namespace {

// Turns a type number into a newly allocated map of the server's class for that type. Each table
// row pairs a type with one instantiation of this template, so a map is constructed only when its
// row is chosen. The lookup walks the rows and calls the first match's function; nothing here
// keeps the pointer, so two calls with one number give two separate maps.
template <class M>
AMsgMap* make()
{
	return new M;
}

struct ServerMapClass {
	TypeIndex type;
	// Instantiations of make share this signature whatever M is, which lets one array hold them
	// all.
	AMsgMap* (*make)();
};

// Row order has no effect while each type appears once; of two rows for one type, only the first
// would be reached.
const ServerMapClass kServerMaps[] = {
	{TypeIndex::ServerConfiguration, make<SrvConfigurations>},
	{TypeIndex::Tool, make<SrvTools>},
	{TypeIndex::File, make<FileRules>},
	{TypeIndex::Version, make<SrvVersions>},
	{TypeIndex::NetworkMap, make<SrvNetMaps>},
	{TypeIndex::Probe, make<SrvProbes>},
	{TypeIndex::DeviceType, make<SrvDeviceTypes>},
	{TypeIndex::Device, make<SrvDevices>},
	{TypeIndex::Network, make<SrvNetworks>},
	{TypeIndex::Service, make<SrvServices>},
	{TypeIndex::Notification, make<SrvNotifications>},
	{TypeIndex::Link, make<SrvLinks>},
	{TypeIndex::LinkType, make<SrvLinkTypes>},
	{TypeIndex::Chart, make<SrvCharts>},
	{TypeIndex::MibNode, make<SrvMibNodes>},
	{TypeIndex::Function, make<SrvFunctions>},
	{TypeIndex::SnmpProfile, make<SrvSnmpProfiles>},
	{TypeIndex::SyslogRule, make<SrvSyslogRules>},
	{TypeIndex::NetworkMapElement, make<SrvNetworkMapElements>},
};

}  // namespace

AMsgMap* makeServerMap(uint32_t typeNumber)
{
	// Rows hold TypeIndex values but the caller passes a type number, so each is converted before
	// comparing.
	for (const ServerMapClass& entry : kServerMaps)
		if (typeNumberOf(entry.type) == typeNumber)
			return entry.make();
	return nullptr;
}
