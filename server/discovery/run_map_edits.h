// RunMapEdits: the run's network map as the segment and place phases see
// and change it: the Networks shown on it, the Network at the far end of a
// device's link, and Networks, their elements and links added as a
// client's add would add them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/schema/map_types.h"
#include "base/schema/snmp_types.h"
#include "server/discovery/discover_node.h"

class DiscoverInfoWork;

// Whether the Network's subnets hold exactly (net, mask), network order.
bool networkHasSubnet(const Network& network, uint32_t net, uint32_t mask);

class RunMapEdits {
public:
	static constexpr uint32_t kSimpleMastering = 0, kSnmpMastering = 1;  // MasteringTypeEnum

	explicit RunMapEdits(const DiscoverInfoWork& run) : run_(run) {}

	// The first Network of the map with a subnet that holds address (network order).
	Network* findNetworkContaining(uint32_t address) const;
	// The first with exactly the subnet (address & mask, mask).
	Network* findNetworkBySubnet(uint32_t address, uint32_t mask) const;
	NetworkMapElement* elementOfNetwork(const Network* network) const;
	// The first Network at the other end of a link line of the map that
	// touches the node's device and for which fits holds.
	Network* linkedNetwork(const DiscoverNode& node,
		const std::function<bool(const NetworkMapElement& line, const Network& network)>& fits) const;
	// The Network at the other end of a link of the map mastered on ifIndex that touches the node's device.
	Network* findLinkedNetwork(const DiscoverNode& node, uint32_t ifIndex) const;
	void widenNetwork(Network& network, uint32_t net, uint32_t mask) const;
	// A new Network with its element on the map; "Network" when name is empty.
	Network* addNetwork(uint32_t net, uint32_t mask, const std::string& name) const;
	// A Link between two elements of the map with its line; none when they
	// are linked already or the interface already masters a link.
	Link* addLink(NetworkMapElement* a, NetworkMapElement* b, uint32_t mastering, uint32_t deviceId,
		const SnmpInterface* row) const;

private:
	// The Networks shown on the map, in map order.
	std::vector<Network*> mapNetworks() const;
	Network* networkOfElement(uint32_t elementId) const;

	const DiscoverInfoWork& run_;
};
