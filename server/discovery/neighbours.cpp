// The neighbour phases of a run: the ARP tables of the found nodes, the
// addresses they teach, the bridge forwarding tables, and the queueing of
// networks found behind routers (hop discovery).
#include <arpa/inet.h>

#include <chrono>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_group.h"
#include "server/discovery/discovery_run.h"
#include "server/rules/config_rules.h"

namespace {

// Carries a run from its found nodes to their neighbours, in steps that wait for the earlier work
// to settle. discoverArp asks for the ARP tables once, onArpTable collects MACs within the run's
// range in macs_, and discoverNeighbours then examines the learnt addresses and, with layer2, asks
// for the bridge tables. Replies re-enter discoverNeighbours or start segmentTimer_, so the flags
// and pending maps decide which step is next. discoverHop stands apart: it queues a separate run
// in the group for a network behind a router.
constexpr size_t kMacBytes = 6;
constexpr uint32_t kLearntEntry = 3;  // dot1dTpFdbStatus learned(3)

}  // namespace

// All are pending before any is asked: a table served at once must not end the phase early.
void DiscoverInfoWork::readFoundTables(std::map<uint32_t, ref<DiscoverNode>>& pending,
	ref<RefObject> DiscoverNode::*slot, DiscoveryTable table,
	std::function<void(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)> then)
{
	// A copy, because a table served at once runs then inside the second loop, where found_ could
	// change.
	std::vector<ref<DiscoverNode>> nodes = found_;
	for (const ref<DiscoverNode>& node : nodes)
		pending[node->address] = node;
	for (const ref<DiscoverNode>& node : nodes)
		readTable(*node, slot, table, true, then);
}

void DiscoverInfoWork::discoverArp()
{
	if (!scanFinished_ || examining() || !deviceJobs_.empty())
		return;
	zt::logInfo({}, objectPrefix(this) + "discover further 2 ");
	if (!arpRequested_) {
		arpRequested_ = true;
		readFoundTables(arpPending_, &DiscoverNode::arpTable, DiscoveryTable::Arp,
			[this](DiscoverNode& n, const std::vector<ref<SnmpObject>>& rows) { onArpTable(n, rows); });
	}
	// Needed when no table is pending, for instance with no found nodes, since no reply would then
	// move the run on.
	discoverNeighbours();
}

void DiscoverInfoWork::onArpTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)
{
	if (arpPending_.erase(node.address) == 0)
		return;
	node.arps = rowsOf<SnmpArp>(rows);
	uint32_t first = ntohl(network.first), last = ntohl(network.second);
	for (const ref<SnmpArp>& row : node.arps) {
		// Host order makes the range comparison numeric; both ends belong to the range.
		uint32_t address = ntohl(row->address);
		if (address < first || address > last || row->physAddress.size() != kMacBytes)
			continue;
		// The first address learnt for a MAC stays; a later row with another address changes
		// nothing.
		if (macs_.emplace(row->physAddress, row->address).second)
			zt::logInfo({},
				objectPrefix(this) + "arp from " + ipToText(node.address) + ": " + macToText(row->physAddress) + "->" +
					ipToText(row->address));
	}
	discoverNeighbours();
}

void DiscoverInfoWork::discoverNeighbours()
{
	if (!scanFinished_ || examining() || !arpPending_.empty() || !deviceJobs_.empty())
		return;
	zt::logInfo({},
		objectPrefix(this) + "discover further 3 " + ipToText(network.first) + "-" + ipToText(network.second));
	if (!arpFollowed_) {
		// Set before the addresses are examined, as an answer may lead back here. The call after
		// the loop tests the guard again: it stops while an address is still examined and
		// otherwise goes on to the bridges.
		arpFollowed_ = true;
		std::map<std::string, uint32_t> learnt = macs_;
		for (const auto& [mac, address] : learnt)
			discoverFurther(ntohl(address));
		discoverNeighbours();
		return;
	}
	if (layer2 && !bridgeRequested_) {
		bridgeRequested_ = true;
		readFoundTables(bridgePending_, &DiscoverNode::bridgeTable, DiscoveryTable::BridgeFdb,
			[this](DiscoverNode& n, const std::vector<ref<SnmpObject>>& rows) { onBridgeTable(n, rows); });
	}
	segmentTimer_.start(std::chrono::milliseconds(0));
}

void DiscoverInfoWork::onBridgeTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)
{
	if (bridgePending_.erase(node.address) == 0)
		return;
	node.bridgeRows = rowsOf<SnmpBridgeFdbEntry>(rows);
	for (const ref<SnmpBridgeFdbEntry>& row : node.bridgeRows)
		if (row->status == kLearntEntry && row->address.size() == kMacBytes && macs_.count(row->address)) {
			bridgeNodes_.emplace_back(&node);
			break;
		}
	segmentTimer_.start(std::chrono::milliseconds(0));
}

void DiscoverInfoWork::discoverHop(uint32_t hopNetwork, uint32_t mask, const DiscoverNode* router, uint32_t gateway,
	ref<DiscoverNode> routerRef, uint32_t interface)
{
	if (hops == 0 || !group || !infos)
		return;
	uint32_t last = hopNetwork | ~mask;
	if (group->hasRange(hopNetwork, last))
		return;
	const ServerConfiguration* config = serverConfig(infos->services());
	// The remainder keeps the shift below 32, and a missing configuration counts as 0. With 8 the
	// range may span 256: a /24 spans 255 and passes, a /23 spans 511 and is refused.
	uint32_t limitBits = (config ? config->discoverHopNetworkSizeLimit : 0) % 32;
	if (uint64_t(ntohl(last) - ntohl(hopNetwork)) > (uint64_t(1) << limitBits))
		return;
	ref<DiscoverInfoWork> hop(new DiscoverInfoWork(infos));
	hop->copyFrom(*this);
	hop->id = BADID;
	hop->scanNetworks.clear();
	hop->network = IpRange{hopNetwork, last};
	hop->enabled = true;
	hop->singleTime = true;
	// One less at each hop, so the chain of runs ends when the test at the top finds 0.
	hop->hops = hops - 1;
	hop->nextScan = BADID;
	hop->scanning = false;
	hop->scanString.clear();
	hop->map = map;
	hop->group = group;
	if (mask != 0xffffffff) {
		hop->actualNetwork_ = hopNetwork;
		hop->actualMask_ = mask;
	}
	if (router) {
		// A copy, as its address becomes the gateway's while the router's own node keeps its
		// address. cancelRequests then clears the copy's request slots, not the router's.
		hop->parentNode_ = ref<DiscoverNode>(new DiscoverNode(*router));
		hop->parentNode_->address = gateway;
		cancelRequests(*hop->parentNode_);
	}
	hop->gateway_ = gateway;
	hop->routerNode_ = std::move(routerRef);
	hop->routerInterface_ = interface;
	group->enqueue(hop.get());
}
