// The server's SNMP side.
#include "server/snmp/server_snmp.h"

#include "base/schema/config_types.h"
#include "base/schema/type_numbers.h"
#include "common/maps/mac_mappings.h"
#include "common/msgmap/amsgmap.h"
#include "server/snmp/mib_nodes_map.h"

// Wires the SNMP parts together and ties their lifetime to the maps. The sender and the profiles
// are built first, because the refresher and both getters keep references to them. The constructor
// registers the refresher with the map services, start() adds the MAC poll once the maps can be
// found, and the destructor undoes both.
ServerSnmp::ServerSnmp(RequestChannel& channel, MapServices& services)
	: services_(services),
	  sender_(channel),
	  profiles_(services),
	  refresher_(sender_, profiles_),
	  oidGetter_(sender_, profiles_),
	  expressionGetter_(sender_.expressionReads(), profiles_),
	  oidSource_(expressionGetter_, SnmpOidSource::mapLookups(services))
{
	services_.snmpRefresher = &refresher_;
}

ServerSnmp::~ServerSnmp()
{
	stop();
	// Clears the pointer only while it is still this object's, so a refresher registered later by
	// another owner stays.
	if (services_.snmpRefresher == &refresher_)
		services_.snmpRefresher = nullptr;
}

void ServerSnmp::start()
{
	if (auto* mibs = dynamic_cast<SrvMibNodes*>(services_.findMap(typeNumberOf(TypeIndex::MibNode))))
		mibs->loadFirst();
	auto* mappings = dynamic_cast<MacMappings*>(services_.findMap(typeNumberOf(TypeIndex::MacMapping)));
	AMsgMap* devices = services_.findMap(typeNumberOf(TypeIndex::Device));
	if (devices)
		refresher_.followDevices(*devices);
	if (!mappings || !devices || macPoll_)
		return;
	// A map that is absent or of another type gives a null table here, and the poll is still
	// built.
	auto table = [this](TypeIndex type) { return dynamic_cast<SnmpTableDesc*>(services_.findMap(typeNumberOf(type))); };
	MacMappingPoll::Tables tables{table(TypeIndex::SnmpInterface), table(TypeIndex::SnmpIp), table(TypeIndex::SnmpArp),
		table(TypeIndex::SnmpDhcpLease)};
	// The interval is looked up at each call of the function, so a changed setting is seen without
	// a restart; without settings it is 0.
	macPoll_ = std::make_unique<MacMappingPoll>(*mappings, *devices, refresher_, tables, [this] {
		ServerConfiguration* config = snmpSettings(services_);
		return config ? config->macMappingRefreshInterval : 0;
	});
	macPoll_->setManagementChannel(managementChannel_);
	macPoll_->start();
}

PlainObjectList* ServerSnmp::mibNodes() const { return services_.findMap(typeNumberOf(TypeIndex::MibNode)); }

void ServerSnmp::stop() { macPoll_.reset(); }
