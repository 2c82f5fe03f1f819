// SegmentPhase: where the run's network lies and how its bridges split it.
// It settles the run's network (a local network of the server's that meets
// the range, else the subnet a found node answers SNMP on), follows
// point-to-point tunnels into hop discoveries, and, with layer2, sorts the
// found nodes into the layer-2 segments of the MACs the ARP tables taught,
// finding or making the Network of each segment on the map. What it
// decides, the place phase carries out.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/refobject.h"
#include "base/schema/map_types.h"
#include "server/discovery/discover_node.h"
#include "server/discovery/run_map_edits.h"

class DiscoverInfoWork;

// The found nodes by segment: each node that is not a bridge with the
// Network of its segment, and each bridge with the Networks its ports lead
// to; none where no Network stands for a segment.
struct SegmentPlan {
	struct Host {
		ref<DiscoverNode> node;
		Network* network = nullptr;
	};
	struct BridgePort {
		uint32_t port = 0;  // the forwarding table's port, used as interface index
		Network* network = nullptr;
	};
	struct Bridge {
		ref<DiscoverNode> node;
		std::vector<BridgePort> ports;  // in attaching order
		Network* home = nullptr;        // the Network of its first port
	};
	std::vector<Host> hosts;
	std::vector<Bridge> bridges;
};

class SegmentPhase {
public:
	explicit SegmentPhase(DiscoverInfoWork& run);

	// Known once, then kept for the discovery's later runs.
	void findActualNetwork();
	// A point-to-point interface whose peer is reached through a route on it
	// leads to a network of one address, the far end of the tunnel: queued for hop discovery.
	void followTunnels();
	// The gateway (a run made by hop discovery knows it already) and the
	// segments; the run's network must be known.
	SegmentPlan segment();

private:
	void findGateway();

	DiscoverInfoWork& run_;
	RunMapEdits edits_;
};
