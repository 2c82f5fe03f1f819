// Layer-2 segments from bridge forwarding tables: the bridges are hung into
// a tree by the MACs their ports have learnt, and each port that leads away
// from the root carves a segment out of the one above it. Pure data in and
// out; the run turns segments into networks and links.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

using MacSet = std::set<std::string>;  // 6-byte MAC addresses

struct BridgePortMacs {
	uint32_t port = 0;  // the forwarding table's port, used as interface index
	MacSet macs;
};

struct BridgeTable {
	uint32_t address = 0;               // the bridge's IPv4 address, network order
	std::vector<BridgePortMacs> ports;  // in order of first appearance in its table
};

struct Segment {
	uint32_t number = 0;
	MacSet macs;
	std::vector<std::pair<uint32_t, uint32_t>> ports;  // (bridge address, port) attached to it
};

struct Layer2Segments {
	// Segment 0 is the root: the MACs no bridge port separates. Their MAC sets are disjoint.
	std::vector<Segment> segments;
	// The (segment number, port) entries of one bridge, in attaching order; empty for an unfitted bridge or no bridge.
	std::vector<std::pair<uint32_t, uint32_t>> entriesOf(uint32_t bridgeAddress) const;
	// The number of the first segment holding mac; -1 for none.
	int segmentOf(const std::string& mac) const;
	// Lines of the walk ("bridgeIterate ...", "too many backports, skip", ...), for the log.
	std::vector<std::string> trace;
};

// Each bridge's port MACs are first narrowed to known, the MACs the run
// learnt from ARP tables.
Layer2Segments segmentBridges(std::vector<BridgeTable> bridges, const MacSet& known);
