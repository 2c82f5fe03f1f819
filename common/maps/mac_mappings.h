// The Mac Mappings map: which IPv4 address was seen with which MAC address,
// and by whom (the host, a device's SNMP tables, a router's tables). Mappings
// live in memory only; a poll cycle marks what it sees and sweeps the rest.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/schema/device_types.h"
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

// Command 30 of the map: one poll step at once.
constexpr uint32_t MAC_CMD_POLL = 30;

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
	// Stops and destroys the mirror and drops the indexes.
	void stop() override;
	// Command 30 runs the poll step (when a poll is installed) and is answered empty.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;

	// One sighting: an identical mapping is marked seen, else a new one is added, marked seen.
	void update(uint32_t address, const Bytes& mac, uint32_t sourceType, uint32_t sourceDevice);
	// The end of a poll cycle: mappings not seen since the last leave the map; the marks are cleared.
	void sweepUnseen();
	// Fills the device's MACs from its addresses ("ip to mac") or its
	// addresses from its MACs ("mac to ip") by the mappings; a change is
	// stored through the Devices map. Nothing found changes nothing.
	void updateDevice(Device& device);

	// The poll that feeds the map (the server's); command 30 runs pollStep.
	std::function<void()> pollStep;

	// The mappings of an address, or of a MAC address, in index order.
	std::vector<SrvMacMapping*> byAddress(uint32_t address) const;
	std::vector<SrvMacMapping*> byMac(const Bytes& mac) const;

	// None after stop.
	zt::AMapMirror* hostMirror() const { return mirror_.get(); }

private:
	void unindex(BaseObject* object);

	std::multimap<uint32_t, SrvMacMapping*> byAddress_;  // by address in host order (numeric)
	std::multimap<Bytes, SrvMacMapping*> byMac_;
	std::unique_ptr<zt::AMapMirror> mirror_;  // none after stop
	ref<ListenerRecord> indexKeeper_;         // takes removed mappings out of the indexes
};
