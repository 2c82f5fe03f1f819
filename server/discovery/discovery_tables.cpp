// The discovery's table reads through the server's SNMP table refresher.
#include "server/discovery/discovery_tables.h"

#include "common/msgmap/map_services.h"
#include "server/snmp/snmp_refresher.h"

namespace {

// The bridge forwarding table's rows and the ARP table are read anew; the others may be a minute old.
constexpr uint32_t kFresh = 0;

TypeIndex typeOf(DiscoveryTable table)
{
	switch (table) {
	case DiscoveryTable::Ip:
		return TypeIndex::SnmpIp;
	case DiscoveryTable::Interface:
		return TypeIndex::SnmpInterface;
	case DiscoveryTable::Route:
		return TypeIndex::SnmpRoute;
	case DiscoveryTable::Arp:
		return TypeIndex::SnmpArp;
	case DiscoveryTable::BridgeFdb:
		break;
	}
	return TypeIndex::SnmpBridgeFdbEntry;
}

class RefresherTables : public DiscoveryTables {
public:
	explicit RefresherTables(MapServices& services) : services_(services) {}

	ref<RefObject> read(DiscoveryTable table, uint32_t agentId, uint32_t address, uint32_t profileId, bool fresh,
		Done done) override
	{
		auto* refresher = dynamic_cast<SnmpRefresher*>(services_.snmpRefresher);
		auto* desc = dynamic_cast<SnmpTableDesc*>(services_.findMap(typeInterface(typeOf(table))->number()));
		if (!refresher || !desc) {
			done(address, {});
			return {};
		}
		return refresher->request(
			*desc, agentId, address, profileId,
			[done](const SnmpRefreshResult& result) { done(result.address, result.rows); }, {},
			fresh ? kFresh : SnmpRefresher::kDefaultMaxAgeSeconds);
	}

private:
	MapServices& services_;
};

}  // namespace

std::unique_ptr<DiscoveryTables> refresherTables(MapServices& services)
{
	return std::make_unique<RefresherTables>(services);
}
