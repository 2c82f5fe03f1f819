// The end of a run: which network it covered and where its gateway is, how
// the bridges split that network into segments, which Network stands for
// each segment, and the placing of every found device.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/layer2_segments.h"
#include "server/discovery/run_maps.h"
#include "server/rules/config_rules.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007f;  // network order
constexpr uint32_t kHostMask = 0xffffffff;
constexpr uint32_t kPppInterface = 23;  // ifType ppp
constexpr uint32_t kInvalidEntry = 2;   // dot1dTpFdbStatus invalid(2)
constexpr size_t kMacBytes = 6;

std::string segmentName(uint32_t number) { return "Segment #" + std::to_string(number); }

}  // namespace

// Ends the run. The network is settled first, since the choice between segments and plain placing
// depends on it; finishRun comes last because it stops the run, which lets the found nodes go.
void DiscoverInfoWork::segmentize()
{
	// While bridgePending_ holds anything the call does nothing, finishRun included, so it has to
	// be made again once that is empty.
	if (!bridgePending_.empty())
		return;
	findActualNetwork();
	zt::logInfo({}, objectPrefix(this) + "discover over: " + std::to_string(found_.size()));
	if (ppp)
		followTunnels();
	if (layer2 && actualNetwork_ != 0) {
		segmentAndPlace();
	} else {
		std::vector<ref<DiscoverNode>> nodes = found_;
		for (const ref<DiscoverNode>& node : nodes)
			placeNode(*node, nullptr);
	}
	// Comes after the placing in both branches, so the elements are read as placing left them;
	// front() needs the check for an empty list.
	if (routerNode_ && !found_.empty()) {
		DiscoverNode& first = *found_.front();
		zt::logInfo({},
			objectPrefix(this) + "add ppp link " + (routerNode_->device ? routerNode_->device->name : "") + " - " +
				(first.device ? first.device->name : ""));
		addLink(routerNode_->element.get(), first.element.get(), kSnmpMastering,
			routerNode_->device ? routerNode_->device->id : BADID, routerNode_->interfaceRow(routerInterface_));
	}
	finishRun();
}

// Leaves the network alone for a one-address range or when it is already known; otherwise the
// server's own networks go before what the nodes report over SNMP.
void DiscoverInfoWork::findActualNetwork()
{
	if (network.first == network.second || actualNetwork_ != 0)
		return;
	uint32_t first = ntohl(network.first), last = ntohl(network.second);
	const ServerConfiguration* config = infos ? serverConfig(infos->services()) : nullptr;
	const std::vector<uint32_t> none;
	const std::vector<uint32_t>& local = config ? config->localAddrs : none;
	for (size_t i = 0; i + 1 < local.size(); i += 2) {
		uint32_t mask = ntohl(local[i + 1]), net = ntohl(local[i]) & mask;
		if (first <= (net | ~mask) && net <= last) {
			zt::logInfo({}, objectPrefix(this) + "local network");
			actualNetwork_ = htonl(net);
			actualMask_ = htonl(mask);
			break;
		}
	}
	// Only a row for the node's own address counts, as its other interfaces may lie on other
	// networks. The outer condition stops the search at the first network that is not 0.
	for (size_t n = 0; n < found_.size() && actualNetwork_ == 0; n++)
		for (const ref<SnmpIp>& row : found_[n]->ips)
			if (row->address == found_[n]->address) {
				zt::logInfo({}, objectPrefix(this) + "snmp network");
				actualNetwork_ = row->address & row->netmask;
				actualMask_ = row->netmask;
				break;
			}
	if (actualNetwork_ == 0) {
		zt::logInfo({}, objectPrefix(this) + "no suitable network");
		actualMask_ = 0;
	} else {
		zt::logInfo({}, objectPrefix(this) + "got actual network");
	}
}

// A point-to-point interface whose peer is reached through a route on it
// leads to a network of one address: the far end of the tunnel.
void DiscoverInfoWork::followTunnels()
{
	std::vector<ref<DiscoverNode>> nodes = found_;
	for (const ref<DiscoverNode>& node : nodes)
		for (const ref<SnmpIp>& row : node->ips) {
			if (row->address == kLoopback || row->netmask != kHostMask)
				continue;
			// Matches the route by interface and by the row's own address as next hop; its dest is
			// then the other end of the link.
			auto route = std::find_if(node->routes.begin(), node->routes.end(),
				[&](const ref<SnmpRoute>& r) { return r->ifIndex == row->ifIndex && r->nextHop == row->address; });
			const SnmpInterface* iface = node->interfaceRow(row->ifIndex);
			if (route == node->routes.end() || !iface || iface->type != kPppInterface)
				continue;
			zt::logInfo({},
				objectPrefix(this) + (node->device ? node->device->name : "") + " has ppp tunnel " +
					ipToText(row->address) + " - " + ipToText((*route)->dest));
			discoverHop((*route)->dest, kHostMask, nullptr, row->address, node, row->ifIndex);
		}
}

// Sorts the found nodes by segment, then places them. The gateway comes first because its segment
// is the default for addresses without one; placing comes last because it reads the Networks
// settled for each segment.
void DiscoverInfoWork::segmentAndPlace()
{
	std::string prefix = objectPrefix(this);
	zt::logInfo({}, prefix + "segmentize");
	if (gateway_ == 0) {
		zt::logInfo({}, prefix + "find gateway for " + ipToText(actualNetwork_) + "/" + ipToText(actualMask_));
		const ServerConfiguration* config = infos ? serverConfig(infos->services()) : nullptr;
		// The server's own address becomes the gateway when its subnet and mask both equal the
		// run's. A bitwise AND works on network-order values as they are, so nothing is converted.
		if (config)
			for (size_t i = 0; i + 1 < config->localAddrs.size() && gateway_ == 0; i += 2)
				if ((config->localAddrs[i] & config->localAddrs[i + 1]) == actualNetwork_ &&
					config->localAddrs[i + 1] == actualMask_)
					gateway_ = config->localAddrs[i];
		if (gateway_ == 0)
			gateway_ = htonl(ntohl(actualNetwork_) + 1);
		zt::logInfo({}, prefix + "assumed gateway " + ipToText(gateway_));
	}
	zt::logInfo({}, prefix + "network: " + ipToText(actualNetwork_) + "/" + ipToText(actualMask_));
	std::map<uint32_t, std::string> ipToMac;  // by host-order address; the greatest MAC wins
	MacSet allMacs;
	for (const auto& [mac, address] : macs_) {
		ipToMac[ntohl(address)] = mac;
		allMacs.insert(mac);
	}
	std::vector<BridgeTable> tables;
	for (const ref<DiscoverNode>& node : bridgeNodes_) {
		zt::logInfo({}, prefix + "bridge: " + ipToText(node->address));
		BridgeTable table{node->address, {}};
		for (const ref<SnmpBridgeFdbEntry>& row : node->bridgeRows) {
			if (row->address.size() != kMacBytes || row->status == kInvalidEntry)
				continue;
			auto port = std::find_if(table.ports.begin(), table.ports.end(),
				[&](const BridgePortMacs& p) { return p.port == row->port; });
			if (port == table.ports.end())
				port = table.ports.insert(table.ports.end(), BridgePortMacs{row->port, {}});
			port->macs.insert(row->address);
		}
		tables.push_back(std::move(table));
	}
	Layer2Segments layer2 = segmentBridges(std::move(tables), allMacs);
	for (const std::string& line : layer2.trace)
		zt::logDebug({}, prefix + line);

	// The fallback is returned both when no MAC is known for the address and when its MAC is in no
	// segment.
	auto segmentOfAddress = [&](uint32_t address, int otherwise) {
		auto mac = ipToMac.find(ntohl(address));
		int segment = mac == ipToMac.end() ? -1 : layer2.segmentOf(mac->second);
		return segment < 0 ? otherwise : segment;
	};
	int gatewaySegment = segmentOfAddress(gateway_, -1);
	if (gatewaySegment <= 0) {
		gatewaySegment = 0;
		for (const auto& [address, mac] : ipToMac)
			if (int segment = layer2.segmentOf(mac); segment >= 0) {
				gatewaySegment = segment;
				break;
			}
	}
	zt::logInfo({}, prefix + "gwseg: " + std::to_string(gatewaySegment));

	// At least one slot, so that the default segment 0 can be indexed even when no segment was
	// found.
	size_t count = std::max<size_t>(layer2.segments.size(), 1);
	std::vector<uint32_t> counts(count, 0);
	std::vector<Network*> networks(count, nullptr);
	auto isBridge = [&](const DiscoverNode* node) {
		return std::any_of(bridgeNodes_.begin(), bridgeNodes_.end(),
			[&](const ref<DiscoverNode>& b) { return b.get() == node; });
	};
	std::vector<ref<DiscoverNode>> nodes = found_;
	auto segmentOf = [&](const DiscoverNode& node) { return size_t(segmentOfAddress(node.address, gatewaySegment)); };

	// Networks already on the map: one the device is linked to with exactly
	// this subnet, or one linked to an interface of the device in it.
	for (const ref<DiscoverNode>& node : nodes) {
		size_t segment = segmentOf(*node);
		// The first node to bring a Network settles its segment; later nodes do not replace it.
		if (networks[segment] || !node->device)
			continue;
		Network* existing = linkedNetwork(*node, [&](const NetworkMapElement&, const Network& candidate) {
			return networkHasSubnet(candidate, actualNetwork_, actualMask_);
		});
		for (const ref<SnmpIp>& row : node->ips) {
			if (existing)
				break;
			if ((row->address & row->netmask) != actualNetwork_ || row->netmask != actualMask_)
				continue;
			// Reached only without an exact subnet match, so the linked Network is widened by the
			// run's subnet before it is used.
			if ((existing = findLinkedNetwork(*node, row->ifIndex)))
				widenNetwork(*existing, actualNetwork_, row->netmask);
		}
		if (existing) {
			counts[segment] = 2;
			networks[segment] = existing;
		}
	}
	// Covers segments that the nodes' own addresses did not settle: the entry's port serves as
	// interface index to look up a linked Network.
	for (const ref<DiscoverNode>& node : nodes)
		for (const auto& [segment, port] : layer2.entriesOf(node->address))
			if (!networks[segment])
				if (Network* linked = findLinkedNetwork(*node, port)) {
					counts[segment] = 2;
					networks[segment] = linked;
				}

	for (const ref<DiscoverNode>& node : nodes) {
		if (isBridge(node.get()))
			continue;
		auto mac = ipToMac.find(ntohl(node->address));
		if (mac == ipToMac.end())
			zt::logInfo({}, prefix + "using def segment for " + ipToText(node->address));
		else if (layer2.segmentOf(mac->second) < 0)
			zt::logInfo({}, prefix + "no fdb for " + ipToText(node->address) + " " + macToText(mac->second));
		size_t segment = segmentOf(*node);
		// A host weighs 2 and a bridge entry 1 against the threshold of 2 in the bridge loop; here
		// one host makes the Network at once if addNetworks allows it.
		counts[segment] += 2;
		if (!networks[segment] && addNetworks)
			networks[segment] = addNetwork(actualNetwork_, actualMask_, segmentName(uint32_t(segment)));
	}
	for (const ref<DiscoverNode>& node : bridgeNodes_)
		for (const auto& [segment, port] : layer2.entriesOf(node->address)) {
			counts[segment]++;
			// Two bridges with one port each into a segment without hosts count 1, then 2, and the
			// second makes the Network.
			if (!networks[segment] && counts[segment] >= 2 && addNetworks) {
				zt::logInfo({}, prefix + "br seg: " + std::to_string(segment));
				networks[segment] = addNetwork(actualNetwork_, actualMask_, segmentName(segment));
			}
		}

	for (const ref<DiscoverNode>& node : nodes)
		if (!isBridge(node.get()))
			placeNode(*node, networks[segmentOf(*node)]);
	std::vector<ref<DiscoverNode>> bridges = bridgeNodes_;
	for (const ref<DiscoverNode>& node : bridges) {
		auto entries = layer2.entriesOf(node->address);
		// The port links go in before the bridge itself is placed; a port whose segment has no
		// Network gets no link.
		for (const auto& [segment, port] : entries)
			if (networks[segment] && addLinks)
				addLink(node->element.get(), elementOfNetwork(networks[segment]), kSnmpMastering,
					node->device ? node->device->id : BADID, node->interfaceRow(port));
		// The first entry's segment decides where the bridge is placed; without entries there is
		// no front() to read and it is placed with no Network.
		placeNode(*node, entries.empty() ? nullptr : networks[entries.front().first]);
	}
}
