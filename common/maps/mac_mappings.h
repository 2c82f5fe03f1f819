// The Mac Mappings map: which IPv4 address was seen with which MAC address,
// and by whom (the host, a device's SNMP tables, a router's tables). Mappings
// live in memory only; a poll cycle marks what it sees and sweeps the rest.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/schema/rule_types.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/map_mirror.h"
#include "platform/courier/runner.h"

// The looper number of the mirror of the host's MAC map, and what it mirrors.
constexpr uint32_t kHostMacMirrorHandler = 101;
inline const zt::Path kHostMacMapPath = {20, 8};
// How long the mirror waits before asking an absent host map again.
constexpr uint32_t kHostMacMirrorRetryMs = 60000;

// Where a mapping was seen (sourceType).
enum MacSource : uint32_t {
	MAC_SOURCE_HOST = 1,         // the host's own MAC map, [20, 8]
	MAC_SOURCE_SNMP_IP = 2,      // a device's Snmp Ip rows with their interfaces' addresses
	MAC_SOURCE_SNMP_ARP = 3,     // a device's Snmp Arp rows
	MAC_SOURCE_SNMP_DHCP = 4,    // a device's Snmp Dhcp Lease rows
	MAC_SOURCE_ROUTER_IP = 5,    // a router's [20, 1] with the MACs of [20, 0]
	MAC_SOURCE_ROUTER_ARP = 6,   // a router's [20, 8]
	MAC_SOURCE_ROUTER_DHCP = 7,  // a router's [23, 1]
	MAC_SOURCE_ROUTER_10 = 8,    // a router's [10, 1]
	MAC_SOURCE_ROUTER_88 = 9,    // a router's [88, 1]
};

// A mapping with the mark of the current poll cycle.
class SrvMacMapping : public MacMapping {
public:
	void copyFrom(const BaseObject& other) override;
	bool seen = false;  // reported again since the last cycle end
};

class MacMappings : public TypedMsgMap<SrvMacMapping> {
public:
	MacMappings();
	~MacMappings() override;

	// Starts the mirror of the host's MAC map as handler 101 on the map's looper.
	void init() override;
	// Stops and destroys the mirror, stops the poll, drops pending requests and the indexes.
	void stop() override;

	// One sighting: an identical mapping is marked seen, else a new one is added, marked seen.
	void update(uint32_t address, const Bytes& mac, uint32_t sourceType, uint32_t sourceDevice);
	// The end of a poll cycle: mappings not seen since the last leave the map; the marks are cleared.
	void sweepUnseen();

	// The mappings of an address, or of a MAC address, in index order.
	std::vector<SrvMacMapping*> byAddress(uint32_t address) const;
	std::vector<SrvMacMapping*> byMac(const Bytes& mac) const;

	// None after stop.
	zt::AMapMirror* hostMirror() const { return mirror_.get(); }

private:
	void unindex(BaseObject* object);

	std::unique_ptr<zt::Timer> pollTimer_;  // none until the poll starts
	uint32_t lastPolledDevice_ = BADID;
	std::multimap<uint32_t, SrvMacMapping*> byAddress_;  // by address in host order (numeric)
	std::multimap<Bytes, SrvMacMapping*> byMac_;
	std::unique_ptr<zt::AMapMirror> mirror_;  // none after stop
	std::vector<ref<RefObject>> currentRequests_;
	std::vector<ref<RefObject>> previousRequests_;
	ref<ListenerRecord> indexKeeper_;  // takes removed mappings out of the indexes
};
