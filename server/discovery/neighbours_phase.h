// NeighboursPhase: what the found nodes know of their neighbours, taken up
// once the sweep is over and nothing is examined or probed any more. First
// the ARP tables of the found nodes are read afresh, teaching the MACs of
// the run's range; then the addresses they taught are examined in turn;
// then, with layer2, the bridge forwarding tables are read, and a found node
// whose table learnt a taught MAC is one of the run's bridges.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "base/object/refobject.h"
#include "server/discovery/discover_node.h"

class DiscoverInfoWork;

class NeighboursPhase {
public:
	struct Hooks {
		// The sweep is over and nothing is examined or probed.
		std::function<bool()> othersSettled;
		std::function<void(uint32_t address)> examine;  // host order
		// The tables read so far are in: segmenting may begin (or begin again).
		std::function<void()> segmentDue;
	};
	NeighboursPhase(DiscoverInfoWork& run, Hooks hooks);
	~NeighboursPhase();

	// The next step, when the rest of the run lets it.
	void advance();
	bool readingBridges() const { return !bridgePending_.empty(); }
	// A new run: nothing asked yet.
	void reset();
	// The run stops: the tables still read are withdrawn.
	void end();

private:
	// Reads table, fresh, of every found node, each pending until then is called.
	void readFoundTables(std::map<uint32_t, ref<DiscoverNode>>& pending, ref<RefObject> DiscoverNode::*slot,
		DiscoveryTable table, NodeRowsDone then);
	void onArpTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows);
	// The addresses the ARP tables taught, then the bridge tables.
	void followArp();
	void onBridgeTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows);

	DiscoverInfoWork& run_;
	Hooks hooks_;
	// By network-order address: the nodes whose ARP or bridge table is being read.
	std::map<uint32_t, ref<DiscoverNode>> arpPending_, bridgePending_;
	bool arpRequested_ = false, arpFollowed_ = false, bridgeRequested_ = false;
};
