// The run's network and gateway, its tunnels, and its layer-2 segments
// with the Network that stands for each.
#include "server/discovery/segment_phase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <string>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/discovery_tables.h"
#include "server/discovery/layer2_segments.h"
#include "server/rules/config_rules.h"

namespace {

constexpr uint32_t kPppInterface = 23;  // ifType ppp
constexpr uint32_t kInvalidEntry = 2;   // dot1dTpFdbStatus invalid(2)

std::string segmentName(uint32_t number) { return "Segment #" + std::to_string(number); }

// Groups the node's forwarding rows by port, ports in the order they first appear; a node with no
// usable row gives a table with no ports.
BridgeTable bridgeTableOf(const DiscoverNode& node)
{
	BridgeTable table{node.address, {}};
	for (const ref<SnmpBridgeFdbEntry>& row : node.bridgeRows) {
		// Rows marked invalid are dropped, and so are addresses of another length, which could not
		// equal the 6-byte MACs of the ARP tables.
		if (row->address.size() != zt::MacAddress::kBytes || row->status == kInvalidEntry)
			continue;
		auto port = std::find_if(table.ports.begin(), table.ports.end(),
			[&](const BridgePortMacs& p) { return p.port == row->port; });
		if (port == table.ports.end())
			port = table.ports.insert(table.ports.end(), BridgePortMacs{row->port, {}});
		port->macs.insert(row->address);
	}
	return table;
}

}  // namespace

SegmentPhase::SegmentPhase(DiscoverInfoWork& run) : run_(run), edits_(run) {}

void SegmentPhase::findActualNetwork()
{
	RunResults& results = run_.results();
	// A range of one address gets no network here; unless one was set before, the run then places
	// its nodes without segments.
	if (run_.network.first == run_.network.second || results.network != 0)
		return;
	std::string prefix = objectPrefix(&run_);
	uint32_t first = ntohl(run_.network.first), last = ntohl(run_.network.second);
	const ServerConfiguration* config = run_.infos ? serverConfig(run_.infos->services()) : nullptr;
	const std::vector<uint32_t> none;
	const std::vector<uint32_t>& local = config ? config->localAddrs : none;
	// The list alternates address and mask in network order; a last address without a mask is not
	// read.
	for (size_t i = 0; i + 1 < local.size(); i += 2) {
		uint32_t mask = ntohl(local[i + 1]), net = ntohl(local[i]) & mask;
		if (first <= (net | ~mask) && net <= last) {
			zt::logDebug({}, prefix + "local network");
			results.network = htonl(net);
			results.mask = htonl(mask);
			break;
		}
	}
	// The break below leaves only one node's rows; the outer condition ends the search. A row
	// whose masked address is 0 settles nothing, so the next node is tried.
	for (size_t n = 0; n < results.found.size() && results.network == 0; n++)
		for (const ref<SnmpIp>& row : results.found[n]->ips)
			if (row->address == results.found[n]->address) {
				zt::logDebug({}, prefix + "snmp network");
				results.network = row->address & row->netmask;
				results.mask = row->netmask;
				break;
			}
	if (results.network == 0) {
		zt::logDebug({}, prefix + "no suitable network");
		// A local pair or a row may have stored its mask beside a network of 0; the two must be
		// unknown together.
		results.mask = 0;
	} else {
		zt::logDebug({}, prefix + "got actual network");
	}
}

void SegmentPhase::followTunnels()
{
	std::vector<ref<DiscoverNode>> nodes = run_.results().found;
	for (const ref<DiscoverNode>& node : nodes)
		for (const ref<SnmpIp>& row : node->ips) {
			// Only rows with a host mask can be tunnel ends; loopback may carry such a mask too,
			// so it is ruled out by address.
			if (row->address == kLoopbackAddress || row->netmask != kHostMask)
				continue;
			// The row's own address as next hop on the same interface marks the route whose
			// destination is the far end.
			auto route = std::find_if(node->routes.begin(), node->routes.end(),
				[&](const ref<SnmpRoute>& r) { return r->ifIndex == row->ifIndex && r->nextHop == row->address; });
			const SnmpInterface* iface = node->interfaceRow(row->ifIndex);
			if (route == node->routes.end() || !iface || iface->type != kPppInterface)
				continue;
			zt::logDebug({},
				objectPrefix(&run_) + (node->device ? node->device->name : "") + " has ppp tunnel " +
					ipToText(row->address) + " - " + ipToText((*route)->dest));
			// With a host mask discoverHop makes a range of just that destination, with this end's
			// address as gateway and this node as router. It returns without queueing when no hops
			// are left or the group already has the range.
			run_.discoverHop((*route)->dest, kHostMask, row->address, node, row->ifIndex);
		}
}

// The server's own address on the run's network, else the network's first address.
void SegmentPhase::findGateway()
{
	RunResults& results = run_.results();
	if (results.gateway != 0)
		return;
	std::string prefix = objectPrefix(&run_);
	zt::logDebug({}, prefix + "find gateway for " + ipToText(results.network) + "/" + ipToText(results.mask));
	const ServerConfiguration* config = run_.infos ? serverConfig(run_.infos->services()) : nullptr;
	if (config)
		for (size_t i = 0; i + 1 < config->localAddrs.size() && results.gateway == 0; i += 2)
			if ((config->localAddrs[i] & config->localAddrs[i + 1]) == results.network &&
				config->localAddrs[i + 1] == results.mask)
				results.gateway = config->localAddrs[i];
	if (results.gateway == 0)
		results.gateway = htonl(ntohl(results.network) + 1);
	zt::logDebug({}, prefix + "assumed gateway " + ipToText(results.gateway));
}

// Settles at most one Network per segment, and a later step fills only slots that are still null:
// Networks already linked on the map come first, then new ones for segments with hosts, then new
// ones for segments that bridge ports lead to. The plan is built last, from the finished slots.
SegmentPlan SegmentPhase::segment()
{
	std::string prefix = objectPrefix(&run_);
	zt::logDebug({}, prefix + "segmentize");
	findGateway();
	const RunResults& results = run_.results();
	const uint32_t net = results.network, mask = results.mask;
	zt::logDebug({}, prefix + "network: " + ipToText(net) + "/" + ipToText(mask));
	std::map<uint32_t, std::string> ipToMac;  // by host-order address; the greatest MAC wins
	MacSet allMacs;
	for (const auto& [mac, address] : results.macs) {
		// The MACs come in ascending order, so a later one replaces an earlier one at the same
		// address; allMacs still keeps both.
		ipToMac[ntohl(address)] = mac;
		allMacs.insert(mac);
	}
	std::vector<BridgeTable> tables;
	for (const ref<DiscoverNode>& node : results.bridges) {
		zt::logDebug({}, prefix + "bridge: " + ipToText(node->address));
		tables.push_back(bridgeTableOf(*node));
	}
	Layer2Segments layer2 = segmentBridges(std::move(tables), allMacs);
	for (const std::string& line : layer2.trace)
		zt::logDebug({}, prefix + line);

	auto segmentOfAddress = [&](uint32_t address, int otherwise) {
		auto mac = ipToMac.find(ntohl(address));
		int segment = mac == ipToMac.end() ? -1 : layer2.segmentOf(mac->second);
		return segment < 0 ? otherwise : segment;
	};
	int gatewaySegment = segmentOfAddress(results.gateway, -1);
	if (gatewaySegment <= 0) {
		gatewaySegment = 0;
		// The keys are host-order addresses, so the lowest address whose MAC has a segment
		// decides; with none, segment 0 stays the default.
		for (const auto& [address, mac] : ipToMac)
			if (int segment = layer2.segmentOf(mac); segment >= 0) {
				gatewaySegment = segment;
				break;
			}
	}
	zt::logDebug({}, prefix + "gwseg: " + std::to_string(gatewaySegment));

	// With no segments found there is still a slot 0 for the nodes to fall back to.
	size_t count = std::max<size_t>(layer2.segments.size(), 1);
	std::vector<uint32_t> counts(count, 0);
	std::vector<Network*> networks(count, nullptr);
	auto isBridge = [&](const DiscoverNode* node) {
		return std::any_of(results.bridges.begin(), results.bridges.end(),
			[&](const ref<DiscoverNode>& b) { return b.get() == node; });
	};
	std::vector<ref<DiscoverNode>> nodes = results.found;
	auto segmentOf = [&](const DiscoverNode& node) { return size_t(segmentOfAddress(node.address, gatewaySegment)); };

	// Networks already on the map: one the device is linked to with exactly
	// this subnet, or one linked to an interface of the device in it.
	for (const ref<DiscoverNode>& node : nodes) {
		size_t segment = segmentOf(*node);
		if (networks[segment] || !node->device)
			continue;
		Network* existing = edits_.linkedNetwork(*node,
			[&](const NetworkMapElement&, const Network& candidate) { return networkHasSubnet(candidate, net, mask); });
		// Matters only when no exact match was found: a Network linked to an interface in the
		// run's subnet is taken instead, and widened by that subnet.
		for (const ref<SnmpIp>& row : node->ips) {
			if (existing)
				break;
			if ((row->address & row->netmask) != net || row->netmask != mask)
				continue;
			if ((existing = edits_.findLinkedNetwork(*node, row->ifIndex)))
				edits_.widenNetwork(*existing, net, row->netmask);
		}
		if (existing) {
			counts[segment] = 2;
			networks[segment] = existing;
		}
	}
	// For segments still without a Network, the port of a bridge entry serves as interface index
	// to look up a linked one.
	for (const ref<DiscoverNode>& node : nodes)
		for (const auto& [segment, port] : layer2.entriesOf(node->address))
			if (!networks[segment])
				if (Network* linked = edits_.findLinkedNetwork(*node, port)) {
					counts[segment] = 2;
					networks[segment] = linked;
				}

	// Then a new Network for each segment a host is in, or that two bridge ports lead to.
	for (const ref<DiscoverNode>& node : nodes) {
		if (isBridge(node.get()))
			continue;
		auto mac = ipToMac.find(ntohl(node->address));
		if (mac == ipToMac.end())
			zt::logDebug({}, prefix + "using def segment for " + ipToText(node->address));
		else if (layer2.segmentOf(mac->second) < 0)
			zt::logDebug({}, prefix + "no fdb for " + ipToText(node->address) + " " + macToText(mac->second));
		size_t segment = segmentOf(*node);
		counts[segment] += 2;
		if (!networks[segment] && run_.addNetworks)
			networks[segment] = edits_.addNetwork(net, mask, segmentName(uint32_t(segment)));
	}
	for (const ref<DiscoverNode>& node : results.bridges)
		for (const auto& [segment, port] : layer2.entriesOf(node->address)) {
			// Each entry adds 1, so a segment without hosts gets its Network at the second bridge
			// port; one that a single port leads to stays without.
			counts[segment]++;
			if (!networks[segment] && counts[segment] >= 2 && run_.addNetworks) {
				zt::logDebug({}, prefix + "br seg: " + std::to_string(segment));
				networks[segment] = edits_.addNetwork(net, mask, segmentName(segment));
			}
		}

	SegmentPlan plan;
	// A host's Network may be null: none was found on the map and addNetworks is off.
	for (const ref<DiscoverNode>& node : nodes)
		if (!isBridge(node.get()))
			plan.hosts.push_back({node, networks[segmentOf(*node)]});
	for (const ref<DiscoverNode>& node : results.bridges) {
		SegmentPlan::Bridge bridge{node, {}, nullptr};
		auto entries = layer2.entriesOf(node->address);
		for (const auto& [segment, port] : entries)
			bridge.ports.push_back({port, networks[segment]});
		// A bridge without entries keeps a null home; front() must not be read on an empty list.
		if (!entries.empty())
			bridge.home = networks[entries.front().first];
		plan.bridges.push_back(std::move(bridge));
	}
	return plan;
}
