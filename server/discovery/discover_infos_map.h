// The Discover Infos map of the server: every discovery is a
// DiscoverInfoWork. Loaded discoveries start after a random part of their
// interval, added ones at once; enabling, disabling and a new interval
// start, stop and re-arm; commands 32 and 33 run and stop one discovery. The
// Network Maps map of the server with the two discovery commands is here too.
#pragma once

#include <memory>

#include "common/maps/network_maps.h"
#include "server/discovery/black_list.h"
#include "server/discovery/discovery_tables.h"
#include "server/rules/network_map_rules.h"

constexpr const char* kUnknownMapText = "unknown map";
constexpr const char* kDynamicDiscoveryText = "cannot change dynamic";

class SrvDiscoverInfos : public DiscoverInfos {
public:
	SrvDiscoverInfos();
	~SrvDiscoverInfos() override;

	BaseObject* newObject() override;
	zt::message onLoad(DiscoverInfo* info) override;
	zt::message onAdd(DiscoverInfo* info, DiscoverInfo* successor) override;
	void onAdded(DiscoverInfo* info) override;
	zt::message onSet(DiscoverInfo* savedCopy, DiscoverInfo* info, DiscoverInfo* successor) override;
	zt::message onCommand(DiscoverInfo* info, uint32_t command, const zt::message& request) override;
	void onRemoved(DiscoverInfo* info) override;
	// Every run stopped and every group's queue let go, breaking the cycles.
	void stop() override;

	BlackListSource& blackLists() { return *blackLists_; }
	// The SNMP tables runs read; the server's refresher unless a test set others.
	DiscoveryTables& tables();
	void setTables(std::unique_ptr<DiscoveryTables> tables) { tables_ = std::move(tables); }
	// Tests stand in for the router's address lists.
	void setBlackLists(std::unique_ptr<BlackListSource> source) { blackLists_ = std::move(source); }

	// Network Maps command 32 on map: one discovery per range of the request's
	// scanNetworks, single-time unless addToAuto, in one group when hops is set.
	zt::message discover(NetworkMap& map, const zt::message& request);
	// Network Maps command 33 on map: its single-time discoveries leave.
	zt::message stopDiscovering(const NetworkMap& map);

private:
	// The map's single-time discoveries leave: every one, or only those
	// that ended and show how.
	void removeSingleTime(const NetworkMap& map, bool endedOnly);
	// The discovery's map held, or the refusal "unknown map".
	zt::message holdMap(DiscoverInfo* info);

	std::unique_ptr<BlackListSource> blackLists_;
	std::unique_ptr<DiscoveryTables> tables_;
};

// The discovery's map classes: the Discover Infos map (11) and the Network
// Maps (10) with the discovery commands, in place of the rules' own; none
// for other type numbers.
AMsgMap* makeDiscoveryMap(uint32_t typeNumber);

// Network Maps with the discovery commands; the rest as SrvNetMaps.
class DiscoveringNetMaps : public SrvNetMaps {
public:
	zt::message onCommand(NetworkMap* map, uint32_t command, const zt::message& request) override;
	// A changed map (its name, its labels) shows at once in the status texts
	// of the discoveries scanning onto it.
	zt::message onSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap* successor) override;
};
