// The ARP and bridge tables of the found nodes and the addresses they teach.
#include "server/discovery/neighbours_phase.h"

#include <arpa/inet.h>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"

namespace {

// Reads what the found nodes know of their neighbours, reaching the rest of the run through hooks.
// advance asks for the ARP tables; followArp hands the taught addresses to the examine hook, then
// asks for the bridge tables with layer2 and calls segmentDue, which is called again after each
// bridge table. The MACs and bridges go into the run's results. The flags let each step happen
// once, so reset has to come before a new run.
constexpr uint32_t kLearntEntry = 3;  // dot1dTpFdbStatus learned(3)

}  // namespace

NeighboursPhase::NeighboursPhase(DiscoverInfoWork& run, Hooks hooks) : run_(run), hooks_(std::move(hooks)) {}

NeighboursPhase::~NeighboursPhase() = default;

// Clears the flags alone; the pending maps are emptied by end or by the replies.
void NeighboursPhase::reset() { arpRequested_ = arpFollowed_ = bridgeRequested_ = false; }

void NeighboursPhase::end()
{
	// A reply that still comes after this finds no entry to erase and is ignored by onArpTable or
	// onBridgeTable.
	for (auto* pending : {&arpPending_, &bridgePending_}) {
		for (auto& [address, node] : *pending)
			node->cancelRequests();
		pending->clear();
	}
}

// All are pending before any is asked: a table served at once must not end the phase early.
void NeighboursPhase::readFoundTables(std::map<uint32_t, ref<DiscoverNode>>& pending,
	ref<RefObject> DiscoverNode::*slot, DiscoveryTable table, NodeRowsDone then)
{
	// Copied first, since then may run inside the second loop and the results could gain nodes
	// meanwhile.
	std::vector<ref<DiscoverNode>> nodes = run_.results().found;
	for (const ref<DiscoverNode>& node : nodes)
		pending[node->address] = node;
	DiscoveryTables& tables = run_.infos->tables();
	for (const ref<DiscoverNode>& node : nodes)
		readNodeTable(tables, run_.agentId(), *node, slot, table, true, then);
}

void NeighboursPhase::advance()
{
	if (!hooks_.othersSettled())
		return;
	zt::logDebug({}, objectPrefix(&run_) + "discover further 2 ");
	if (!arpRequested_) {
		arpRequested_ = true;
		readFoundTables(arpPending_, &DiscoverNode::arpTable, DiscoveryTable::Arp,
			[this](DiscoverNode& n, const std::vector<ref<SnmpObject>>& rows) { onArpTable(n, rows); });
	}
	followArp();
}

void NeighboursPhase::onArpTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)
{
	if (arpPending_.erase(node.address) == 0)
		return;
	node.arps = rowsOf<SnmpArp>(rows);
	uint32_t first = ntohl(run_.network.first), last = ntohl(run_.network.second);
	std::map<std::string, uint32_t>& macs = run_.results().macs;
	for (const ref<SnmpArp>& row : node.arps) {
		uint32_t address = ntohl(row->address);
		if (address < first || address > last || row->physAddress.size() != zt::MacAddress::kBytes)
			continue;
		if (macs.emplace(row->physAddress, row->address).second)
			zt::logDebug({},
				objectPrefix(&run_) + "arp from " + ipToText(node.address) + ": " + macToText(row->physAddress) + "->" +
					ipToText(row->address));
	}
	followArp();
}

void NeighboursPhase::followArp()
{
	if (!hooks_.othersSettled() || !arpPending_.empty())
		return;
	zt::logDebug({},
		objectPrefix(&run_) + "discover further 3 " + ipToText(run_.network.first) + "-" +
			ipToText(run_.network.second));
	if (!arpFollowed_) {
		arpFollowed_ = true;
		// The loop works on a copy, so it does not depend on the results staying unchanged while
		// the hook runs.
		std::map<std::string, uint32_t> learnt = run_.results().macs;
		for (const auto& [mac, address] : learnt)
			hooks_.examine(ntohl(address));
		// The hook may have left addresses under examination. This second pass then returns at the
		// guard, and a later advance goes on past this branch.
		followArp();
		return;
	}
	if (run_.layer2 && !bridgeRequested_) {
		bridgeRequested_ = true;
		readFoundTables(bridgePending_, &DiscoverNode::bridgeTable, DiscoveryTable::BridgeFdb,
			[this](DiscoverNode& n, const std::vector<ref<SnmpObject>>& rows) { onBridgeTable(n, rows); });
	}
	hooks_.segmentDue();
}

void NeighboursPhase::onBridgeTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)
{
	if (bridgePending_.erase(node.address) == 0)
		return;
	node.bridgeRows = rowsOf<SnmpBridgeFdbEntry>(rows);
	const std::map<std::string, uint32_t>& macs = run_.results().macs;
	// One learnt row with a taught MAC makes the node a bridge; stopping there keeps the same
	// table from listing it twice.
	for (const ref<SnmpBridgeFdbEntry>& row : node.bridgeRows)
		if (row->status == kLearntEntry && row->address.size() == zt::MacAddress::kBytes && macs.count(row->address)) {
			run_.results().bridges.emplace_back(&node);
			break;
		}
	hooks_.segmentDue();
}
