// Placing what a run found on its map.
#include "server/discovery/place_phase.h"

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/discovery_tables.h"

namespace {

// Turns a run's nodes into links on its map. placeAll or place hands nodes one at a time to
// placeNode, which takes a Network from the segment plan or gets one through edits_ and links the
// node's element to it. Nodes left with no Network wait in withoutNetwork_, so end() has to come
// after the placing to look for them again. Links name their master device by id, and a node
// without a device gives BADID.
uint32_t deviceIdOf(const DiscoverNode& node) { return node.device ? node.device->id : BADID; }

}  // namespace

PlacePhase::PlacePhase(DiscoverInfoWork& run) : run_(run), edits_(run) {}

void PlacePhase::placeAll()
{
	// The list is copied, so the loop keeps its own refs and isn't disturbed if found changes
	// while nodes are placed.
	std::vector<ref<DiscoverNode>> nodes = run_.results().found;
	for (const ref<DiscoverNode>& node : nodes)
		placeNode(*node, nullptr);
}

void PlacePhase::place(const SegmentPlan& plan)
{
	for (const SegmentPlan::Host& host : plan.hosts)
		placeNode(*host.node, host.network);
	for (const SegmentPlan::Bridge& bridge : plan.bridges) {
		DiscoverNode& node = *bridge.node;
		// Port links come before the bridge's own placement. addLink refuses a second line between
		// the same two elements, so if bridge.home is also a port's Network, the link that names
		// the port's interface is the one that stays.
		for (const SegmentPlan::BridgePort& port : bridge.ports)
			if (port.network && run_.addLinks)
				edits_.addLink(node.element.get(), edits_.elementOfNetwork(port.network), RunMapEdits::kSnmpMastering,
					deviceIdOf(node), node.interfaceRow(port.port));
		placeNode(node, bridge.home);
	}
}

void PlacePhase::linkRouter()
{
	const RunResults& results = run_.results();
	if (!results.router || results.found.empty())
		return;
	DiscoverNode& router = *results.router;
	DiscoverNode& first = *results.found.front();
	zt::logDebug({},
		objectPrefix(&run_) + "add ppp link " + (router.device ? router.device->name : "") + " - " +
			(first.device ? first.device->name : ""));
	edits_.addLink(router.element.get(), first.element.get(), RunMapEdits::kSnmpMastering, deviceIdOf(router),
		router.interfaceRow(results.routerInterface));
}

void PlacePhase::placeNode(DiscoverNode& node, Network* given)
{
	uint32_t deviceId = deviceIdOf(node);
	for (const ref<SnmpIp>& row : node.ips) {
		if (row->address == kLoopbackAddress || row->address == 0 || row->netmask == 0 || row->netmask == kHostMask)
			continue;
		zt::logDebug({},
			objectPrefix(&run_) + "net: " + ipToText(node.address) + " " + ipToText(row->address) + "/" +
				ipToText(row->netmask));
		run_.discoverHop(row->address & row->netmask, row->netmask, row->address, {}, 0);
		// Hop discovery has had the row by now; only the row that carries node.address goes on to
		// a Network and a link.
		if (row->address != node.address)
			continue;
		Network* network = given;
		if (!network) {
			network = edits_.findNetworkBySubnet(row->address, row->netmask);
			bool throughOther = false;
			for (const ref<SnmpIp>& other : node.ips) {
				if (network)
					break;
				if (other == row || other->ifIndex != row->ifIndex)
					continue;
				network = edits_.findNetworkBySubnet(other->address, other->netmask);
				throughOther = network != nullptr;
			}
			if (run_.addNetworks) {
				// throughOther means the Network was matched by another address of the same
				// interface, so it lacks this row's subnet and gets it added.
				if (network && throughOther)
					edits_.widenNetwork(*network, row->address & row->netmask, row->netmask);
				else if (!network)
					network = edits_.addNetwork(row->address & row->netmask, row->netmask, "");
			}
			if (!network)
				continue;
		}
		NetworkMapElement* networkElement = edits_.elementOfNetwork(network);
		if (run_.addLinks && node.element && networkElement &&
			!edits_.addLink(node.element.get(), networkElement, RunMapEdits::kSnmpMastering, deviceId,
				node.interfaceRow(row->ifIndex)))
			zt::logDebug({}, objectPrefix(&run_) + "link not added");
	}
	if (!node.ips.empty() || !run_.addLinks)
		return;
	const RunResults& results = run_.results();
	Network* network = given ? given : edits_.findNetworkContaining(node.address);
	if (!network && results.network != 0) {
		network = edits_.findNetworkBySubnet(results.network, results.mask);
		if (!network)
			network = edits_.addNetwork(results.network, results.mask, "");
	}
	if (!network) {
		withoutNetwork_.emplace_back(&node);
		return;
	}
	if (NetworkMapElement* networkElement = edits_.elementOfNetwork(network); node.element && networkElement)
		edits_.addLink(node.element.get(), networkElement, RunMapEdits::kSimpleMastering, deviceId, nullptr);
}

void PlacePhase::end()
{
	if (run_.addLinks)
		for (const ref<DiscoverNode>& node : withoutNetwork_) {
			NetworkMapElement* networkElement = edits_.elementOfNetwork(edits_.findNetworkContaining(node->address));
			if (node->element && networkElement)
				edits_.addLink(node->element.get(), networkElement, RunMapEdits::kSimpleMastering, deviceIdOf(*node),
					nullptr);
		}
	// Emptied so that a later call doesn't go over the same nodes again.
	withoutNetwork_.clear();
}
