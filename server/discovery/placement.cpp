// Placing what a run found: each device is joined to the networks of its
// interfaces on the run's map (found, widened or created), linked to them,
// and every subnet behind it becomes a candidate for hop discovery.
#include <arpa/inet.h>

#include <algorithm>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "base/schema/device_types.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/run_maps.h"
#include "server/netmap/element_placement.h"

namespace {

// Joins each node's element to a Network element on the run's map, making the Network and the link
// where they are missing. placeNode drives it: the finders look for a Network, widenNetwork or
// addNetwork change the map when addNetworks allows it, and addLink draws the line. Nodes that get
// no Network collect in withoutNetwork_, and linkNodesWithoutNetwork has to run after the placing,
// when later nodes may have brought a Network that holds them. Addresses and masks are compared in
// network order throughout.
constexpr uint32_t kLoopback = 0x0100007f;  // network order
constexpr uint32_t kHostMask = 0xffffffff;
constexpr const char* kDefaultNetworkName = "Network";

}  // namespace

bool networkHasSubnet(const Network& network, uint32_t net, uint32_t mask)
{
	// subnets is a flat list of pairs, the net at an even index and its mask right after it. The i
	// + 1 bound leaves out a last entry that has no partner and makes an empty list simply not
	// match.
	for (size_t i = 0; i + 1 < network.subnets.size(); i += 2)
		if (network.subnets[i] == net && network.subnets[i + 1] == mask)
			return true;
	return false;
}

std::vector<Network*> DiscoverInfoWork::mapNetworks() const
{
	std::vector<Network*> out;
	AMsgMap* networks = runMap(infos, TypeIndex::Network);
	for (BaseObject* o = networks && map ? networks->next(nullptr) : nullptr; o; o = networks->next(o)) {
		auto* network = static_cast<Network*>(o);
		if (network->netMapID == map->id)
			out.push_back(network);
	}
	return out;
}

Network* DiscoverInfoWork::findNetworkContaining(uint32_t address) const
{
	for (Network* network : mapNetworks())
		for (size_t i = 0; i + 1 < network->subnets.size(); i += 2)
			if ((address & network->subnets[i + 1]) == network->subnets[i])
				return network;
	return nullptr;
}

Network* DiscoverInfoWork::findNetworkBySubnet(uint32_t address, uint32_t mask) const
{
	for (Network* network : mapNetworks())
		if (networkHasSubnet(*network, address & mask, mask))
			return network;
	return nullptr;
}

NetworkMapElement* DiscoverInfoWork::elementOfNetwork(const Network* network) const
{
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	if (!network || !elements)
		return nullptr;
	return static_cast<NetworkMapElement*>(elements->find(network->netMapElementID));
}

Network* DiscoverInfoWork::networkOfElement(uint32_t elementId) const
{
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	AMsgMap* networks = runMap(infos, TypeIndex::Network);
	const auto* element = elements ? static_cast<const NetworkMapElement*>(elements->find(elementId)) : nullptr;
	if (!element || element->type != kItemElement || element->itemType != kNetworkItem || !networks)
		return nullptr;
	return static_cast<Network*>(networks->find(element->itemID));
}

Network* DiscoverInfoWork::linkedNetwork(const DiscoverNode& node,
	const std::function<bool(const NetworkMapElement& line, const Network& network)>& fits) const
{
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	if (!elements || !map || !node.device)
		return nullptr;
	std::vector<const NetworkMapElement*> items = deviceItems(*elements, node.device->id);
	auto drawsDevice = [&](uint32_t elementId) {
		return std::any_of(items.begin(), items.end(), [&](const NetworkMapElement* e) { return e->id == elementId; });
	};
	for (NetworkMapElement* line : elementsOf(*elements, map->id, kLinkElement)) {
		// A line can have the device at either end, so the opposite end is taken as the candidate.
		// BADID marks a line that doesn't touch the device, and networkOfElement drops ends that
		// draw something other than a Network.
		uint32_t other = drawsDevice(line->linkFrom) ? line->linkTo
			: drawsDevice(line->linkTo)              ? line->linkFrom
													 : BADID;
		Network* network = other == BADID ? nullptr : networkOfElement(other);
		if (network && fits(*line, *network))
			return network;
	}
	return nullptr;
}

Network* DiscoverInfoWork::findLinkedNetwork(const DiscoverNode& node, uint32_t ifIndex) const
{
	AMsgMap* links = runMap(infos, TypeIndex::Link);
	if (!links)
		return nullptr;
	return linkedNetwork(node, [&](const NetworkMapElement& line, const Network&) {
		const auto* link = static_cast<const Link*>(links->find(line.linkID));
		return link && link->masterInterface == ifIndex;
	});
}

void DiscoverInfoWork::widenNetwork(Network& network, uint32_t net, uint32_t mask)
{
	network.subnets.push_back(net);
	network.subnets.push_back(mask);
	if (AMsgMap* networks = runMap(infos, TypeIndex::Network))
		networks->objectChanged(&network, true);
}

Network* DiscoverInfoWork::addNetwork(uint32_t net, uint32_t mask, const std::string& name)
{
	AMsgMap* networks = runMap(infos, TypeIndex::Network);
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	if (!networks || !elements || !map)
		return nullptr;
	ref<BaseObject> object(networks->newObject());
	auto* network = static_cast<Network*>(object.get());
	network->name = name.empty() ? kDefaultNetworkName : name;
	network->subnets = {net, mask};
	network->netMapID = map->id;
	networks->add(network);
	ref<BaseObject> drawn(elements->newObject());
	auto* element = static_cast<NetworkMapElement*>(drawn.get());
	element->name = map->networkLabel;
	element->mapID = map->id;
	element->type = kItemElement;
	element->itemType = kNetworkItem;
	element->itemID = network->id;
	element->itemUpColor = map->networkColor;
	element->itemShape = map->networkShape;
	element->itemFont = map->networkFont;
	// The Network is already in its map here, so it stays and is returned even if the element is
	// refused. It then has no element id from this call, which is why placeNode checks the element
	// before it links.
	if (addAsServer(*elements, element)) {
		network->netMapElementID = element->id;
		network->mapElement = ref<BaseObject>(element);
		networks->objectChanged(network, true);
	}
	return network;
}

void DiscoverInfoWork::placeNode(DiscoverNode& node, Network* given)
{
	uint32_t deviceId = node.device ? node.device->id : BADID;
	for (const ref<SnmpIp>& row : node.ips) {
		// These rows name no subnet shared with other devices: loopback, an unset address or mask,
		// or a host mask, which covers just the one address. They are neither placed nor passed to
		// hop discovery.
		if (row->address == kLoopback || row->address == 0 || row->netmask == 0 || row->netmask == kHostMask)
			continue;
		zt::logInfo({},
			objectPrefix(this) + "net: " + ipToText(node.address) + " " + ipToText(row->address) + "/" +
				ipToText(row->netmask));
		discoverHop(row->address & row->netmask, row->netmask, &node, row->address, {}, 0);
		if (row->address != node.address)
			continue;
		Network* network = given;
		if (!network) {
			network = findNetworkBySubnet(row->address, row->netmask);
			bool throughOther = false;
			for (const ref<SnmpIp>& other : node.ips) {
				if (network)
					break;
				if (other == row || other->ifIndex != row->ifIndex)
					continue;
				network = findNetworkBySubnet(other->address, other->netmask);
				throughOther = network != nullptr;
			}
			if (addNetworks) {
				if (network && throughOther)
					widenNetwork(*network, row->address & row->netmask, row->netmask);
				else if (!network)
					network = addNetwork(row->address & row->netmask, row->netmask, "");
			}
			if (!network)
				continue;
		}
		NetworkMapElement* networkElement = elementOfNetwork(network);
		if (addLinks && node.element && networkElement &&
			!addLink(node.element.get(), networkElement, kSnmpMastering, deviceId, node.interfaceRow(row->ifIndex)))
			zt::logInfo({}, objectPrefix(this) + "link not added");
	}
	if (!node.ips.empty() || !addLinks)
		return;
	Network* network = given ? given : findNetworkContaining(node.address);
	// Falls back on the run's own subnet: a Network with exactly that subnet is reused, otherwise
	// one is made. With actualNetwork_ zero there is nothing to fall back on, and the node is kept
	// for linkNodesWithoutNetwork.
	if (!network && actualNetwork_ != 0) {
		network = findNetworkBySubnet(actualNetwork_, actualMask_);
		if (!network)
			network = addNetwork(actualNetwork_, actualMask_, "");
	}
	if (!network) {
		withoutNetwork_.emplace_back(&node);
		return;
	}
	if (NetworkMapElement* networkElement = elementOfNetwork(network); node.element && networkElement)
		addLink(node.element.get(), networkElement, kSimpleMastering, deviceId, nullptr);
}

Link* DiscoverInfoWork::addLink(NetworkMapElement* a, NetworkMapElement* b, uint32_t mastering, uint32_t deviceId,
	const SnmpInterface* row)
{
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	AMsgMap* links = runMap(infos, TypeIndex::Link);
	AMsgMap* types = runMap(infos, TypeIndex::LinkType);
	if (!a || !b || !elements || !links || !map)
		return nullptr;
	for (NetworkMapElement* line : elementsOf(*elements, map->id, kLinkElement)) {
		if ((line->linkFrom == a->id && line->linkTo == b->id) || (line->linkFrom == b->id && line->linkTo == a->id))
			return nullptr;
		const auto* drawn = static_cast<const Link*>(links->find(line->linkID));
		// An interface masters at most one drawn link of a given mastering type on this map, so a
		// second one is refused even if it leads to another element. Without a row this test is
		// skipped and only the pair of ends counts.
		if (row && drawn && drawn->masteringType == mastering && drawn->masterDevice == deviceId &&
			drawn->masterInterface == row->ifIndex)
			return nullptr;
	}
	ref<BaseObject> object(links->newObject());
	auto* link = static_cast<Link*>(object.get());
	link->masteringType = mastering;
	link->masterDevice = deviceId;
	if (row) {
		link->masterInterface = row->ifIndex;
		link->history = graphLinks;
	}
	for (BaseObject* o = types ? types->next(nullptr) : nullptr; o; o = types->next(o)) {
		const auto* type = static_cast<const LinkType*>(o);
		// The first fitting type in map order is taken, not the closest. For an interface of type
		// 6 and speed 100000000, a type with 6 and 1000000000 is passed over, and a following one
		// with 6 and 10000000 is chosen even if an exact 100000000 comes later. An snmpType of
		// BADID fits any interface type.
		bool fits = row ? (type->snmpType == BADID || type->snmpType == row->type) && type->snmpSpeed <= row->speed
						: type->snmpType == BADID;
		if (fits) {
			link->typeID = type->id;
			break;
		}
	}
	link->netMapID = map->id;
	links->add(link);
	// As a client's add: the link's traffic poll (and, with history, its sources) start.
	links->afterAdd(link);
	ref<BaseObject> drawn(elements->newObject());
	auto* line = static_cast<NetworkMapElement*>(drawn.get());
	line->name = map->linkLabel;
	line->mapID = map->id;
	line->type = kLinkElement;
	line->linkFrom = a->id;
	line->linkTo = b->id;
	line->linkID = link->id;
	line->itemUpColor = map->linkColor;
	line->itemDownPartialColor = map->linkLabelColor;
	line->itemDownCompleteColor = map->linkFullColor;
	line->itemFont = map->linkFont;
	line->linkWidth = map->linkThickness;
	if (addAsServer(*elements, line)) {
		link->netMapElementID = line->id;
		links->objectChanged(link, true);
	}
	return link;
}

// Nodes that found no network when they were placed get one that holds them by the end of the run.
void DiscoverInfoWork::linkNodesWithoutNetwork()
{
	if (!addLinks)
		return;
	// The look-up is done afresh, as Networks may have been added or widened since the node was
	// set aside. The list isn't emptied, but on a repeated call addLink refuses nodes whose line
	// is already drawn.
	for (const ref<DiscoverNode>& node : withoutNetwork_) {
		Network* network = findNetworkContaining(node->address);
		NetworkMapElement* networkElement = elementOfNetwork(network);
		if (node->element && networkElement)
			addLink(node->element.get(), networkElement, kSimpleMastering, node->device ? node->device->id : BADID,
				nullptr);
	}
}
