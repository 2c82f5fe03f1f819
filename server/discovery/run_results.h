// RunResults: what a discovery run has learnt, shared by its phases: the
// nodes it found and kept, the MACs their ARP tables taught, the bridges
// among them, and where the run sits: its network and gateway and, for a
// run made by hop discovery, the router whose tunnel led there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "server/discovery/discover_node.h"

struct RunResults {
	// Examined nodes that stand for a device, in the order they were found.
	std::vector<ref<DiscoverNode>> found;
	// Found nodes whose bridge table learnt a MAC of the run's range.
	std::vector<ref<DiscoverNode>> bridges;
	// 6-byte MAC -> network-order address, from the ARP tables.
	std::map<std::string, uint32_t> macs;

	// Network order, 0 when unknown; kept from one run of a discovery to the next.
	uint32_t network = 0, mask = 0;
	uint32_t gateway = 0;
	ref<DiscoverNode> router;      // none unless the run was made by hop discovery
	uint32_t routerInterface = 0;  // the router's interface index of that tunnel

	// A run ended: what it found is let go; where it sits is kept.
	void clearFound()
	{
		found.clear();
		bridges.clear();
		macs.clear();
	}
};
