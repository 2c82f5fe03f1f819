// The server's SNMP side.
#include "server/snmp/server_snmp.h"

#include "base/schema/config_types.h"
#include "common/maps/mac_mappings.h"
#include "common/msgmap/amsgmap.h"
#include "server/snmp/mib_nodes_map.h"

namespace {

// Type numbers of the maps the MAC-mapping poll reads and feeds.
constexpr uint32_t kSnmpInterfacesType = 27;
constexpr uint32_t kSnmpIpsType = 28;
constexpr uint32_t kSnmpArpsType = 30;
constexpr uint32_t kMibNodesType = 53;
constexpr uint32_t kMacMappingsType = 62;
constexpr uint32_t kSnmpDhcpLeasesType = 63;

}  // namespace

ServerSnmp::ServerSnmp(RequestChannel& channel, MapServices& services)
	: services_(services),
	  sender_(channel),
	  profiles_(services),
	  refresher_(sender_, profiles_),
	  oidGetter_(sender_, profiles_),
	  oidSource_(oidGetter_, SnmpOidSource::mapLookups(services))
{
	services_.snmpRefresher = &refresher_;
}

ServerSnmp::~ServerSnmp()
{
	stop();
	if (services_.snmpRefresher == &refresher_)
		services_.snmpRefresher = nullptr;
}

void ServerSnmp::start()
{
	if (auto* mibs = dynamic_cast<SrvMibNodes*>(services_.findMap(kMibNodesType)))
		mibs->loadFirst();
	auto* mappings = dynamic_cast<MacMappings*>(services_.findMap(kMacMappingsType));
	AMsgMap* devices = services_.findMap(typeInterface(TypeIndex::Device)->number());
	if (!mappings || !devices || macPoll_)
		return;
	auto table = [this](uint32_t type) { return dynamic_cast<SnmpTableDesc*>(services_.findMap(type)); };
	MacMappingPoll::Tables tables{table(kSnmpInterfacesType), table(kSnmpIpsType), table(kSnmpArpsType),
		table(kSnmpDhcpLeasesType)};
	macPoll_ = std::make_unique<MacMappingPoll>(*mappings, *devices, refresher_, tables, [this] {
		ServerConfiguration* config = snmpSettings(services_);
		return config ? config->macMappingRefreshInterval : 0;
	});
	macPoll_->setManagementChannel(managementChannel_);
	macPoll_->start();
}

PlainObjectList* ServerSnmp::mibNodes() const { return services_.findMap(kMibNodesType); }

void ServerSnmp::stop() { macPoll_.reset(); }
