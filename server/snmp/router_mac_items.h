// MAC sightings in the rows of routers' own tables: the host's MAC map
// mirror, and a managed router's address, ARP, DHCP and bridge tables read
// by paged get-alls. Each row gives at most one MacMappings::update.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class MacMappings;
namespace zt {
class AMapMirror;
}

// Which key of a router table's rows holds the address and which the MAC.
struct RouterMacTable {
	std::vector<uint32_t> path;
	uint32_t sourceType;  // MacSource
	uint32_t addressKey;  // be32
	uint32_t macKey;      // raw bytes
};

// The tables with their own MAC column, in the order a poll reads them:
// [10, 1], [88, 1], [20, 8], [23, 1].
const std::vector<RouterMacTable>& routerMacTables();

// One row of such a table (rows of [20, 8] marked disabled or not resolved
// are skipped).
void mapRouterItem(MacMappings& mappings, const RouterMacTable& table, const zt::message& item, uint32_t deviceId);

// Each enabled entry of the host's MAC map mirror, as seen by the host.
void mapHostMirror(MacMappings& mappings, const zt::AMapMirror& mirror);

// The MACs of a router's interfaces ([20, 0] rows: OBJ_ID and key 1001),
// shared between the collector that fills it and the step that reads the
// router's addresses.
class InterfaceMacTable : public RefObject {
public:
	std::map<uint32_t, std::string> macs;  // by interface id
};

// Called once per [20, 0] row: keeps its key 1001 under its OBJ_ID (a later
// row of the same id replaces it).
class InterfaceMacCollector {
public:
	explicit InterfaceMacCollector(ref<InterfaceMacTable> table) : table_(std::move(table)) {}
	void operator()(const zt::message& item) const;

private:
	ref<InterfaceMacTable> table_;
};

// One [20, 1] row: its address (key 1) with the MAC of its interface (key 5).
void mapRouterAddress(MacMappings& mappings, const InterfaceMacTable& interfaces, const zt::message& item,
	uint32_t deviceId);
