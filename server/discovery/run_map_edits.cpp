// Looking up and adding Networks, elements and links on a run's map.
#include "server/discovery/run_map_edits.h"

#include <algorithm>

#include "base/schema/device_types.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/run_maps.h"
#include "server/netmap/element_placement.h"

namespace {

// Works directly on the server's object maps and fetches them again on each call, so a Network or
// link added by one call is found by the next. Finders return null when a needed map is missing or
// nothing matches. The adding methods put the object in its own map first, then add its drawn
// element through addAsServer and write the element's id back. They can be const because they
// change objects reached through run_, not the run itself.
constexpr const char* kDefaultNetworkName = "Network";

}  // namespace

bool networkHasSubnet(const Network& network, uint32_t net, uint32_t mask)
{
	for (size_t i = 0; i + 1 < network.subnets.size(); i += 2)
		if (network.subnets[i] == net && network.subnets[i + 1] == mask)
			return true;
	return false;
}

std::vector<Network*> RunMapEdits::mapNetworks() const
{
	std::vector<Network*> out;
	AMsgMap* networks = runMap(run_.infos, TypeIndex::Network);
	// Without a Network map or a run map the loop never starts, and the finders built on this list
	// answer null.
	for (BaseObject* o = networks && run_.map ? networks->next(nullptr) : nullptr; o; o = networks->next(o)) {
		auto* network = static_cast<Network*>(o);
		if (network->netMapID == run_.map->id)
			out.push_back(network);
	}
	return out;
}

Network* RunMapEdits::findNetworkContaining(uint32_t address) const
{
	for (Network* network : mapNetworks())
		for (size_t i = 0; i + 1 < network->subnets.size(); i += 2)
			if ((address & network->subnets[i + 1]) == network->subnets[i])
				return network;
	return nullptr;
}

Network* RunMapEdits::findNetworkBySubnet(uint32_t address, uint32_t mask) const
{
	for (Network* network : mapNetworks())
		if (networkHasSubnet(*network, address & mask, mask))
			return network;
	return nullptr;
}

NetworkMapElement* RunMapEdits::elementOfNetwork(const Network* network) const
{
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	if (!network || !elements)
		return nullptr;
	return static_cast<NetworkMapElement*>(elements->find(network->netMapElementID));
}

Network* RunMapEdits::networkOfElement(uint32_t elementId) const
{
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	AMsgMap* networks = runMap(run_.infos, TypeIndex::Network);
	const auto* element = elements ? static_cast<const NetworkMapElement*>(elements->find(elementId)) : nullptr;
	if (!element || element->type != kItemElement || element->itemType != kNetworkItem || !networks)
		return nullptr;
	return static_cast<Network*>(networks->find(element->itemID));
}

Network* RunMapEdits::linkedNetwork(const DiscoverNode& node,
	const std::function<bool(const NetworkMapElement& line, const Network& network)>& fits) const
{
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	if (!elements || !run_.map || !node.device)
		return nullptr;
	// The items may come from any map, but the lines scanned below are those of the run's map, so
	// items drawn elsewhere matter only if such a line names them.
	std::vector<const NetworkMapElement*> items = deviceItems(*elements, node.device->id);
	auto drawsDevice = [&](uint32_t elementId) {
		return std::any_of(items.begin(), items.end(), [&](const NetworkMapElement* e) { return e->id == elementId; });
	};
	for (NetworkMapElement* line : elementsOf(*elements, run_.map->id, kLinkElement)) {
		uint32_t other = drawsDevice(line->linkFrom) ? line->linkTo
			: drawsDevice(line->linkTo)              ? line->linkFrom
													 : BADID;
		Network* network = other == BADID ? nullptr : networkOfElement(other);
		if (network && fits(*line, *network))
			return network;
	}
	return nullptr;
}

Network* RunMapEdits::findLinkedNetwork(const DiscoverNode& node, uint32_t ifIndex) const
{
	AMsgMap* links = runMap(run_.infos, TypeIndex::Link);
	if (!links)
		return nullptr;
	// Only the interface index is compared, since linkedNetwork already keeps to lines that touch
	// the node's device. A line whose link isn't found is passed over.
	return linkedNetwork(node, [&](const NetworkMapElement& line, const Network&) {
		const auto* link = static_cast<const Link*>(links->find(line.linkID));
		return link && link->masterInterface == ifIndex;
	});
}

void RunMapEdits::widenNetwork(Network& network, uint32_t net, uint32_t mask) const
{
	// Net and mask must go in together and in this order, or later pairs shift and the finders
	// misread them. Duplicates aren't checked; placeNode gets here only after an exact look-up has
	// failed.
	network.subnets.push_back(net);
	network.subnets.push_back(mask);
	if (AMsgMap* networks = runMap(run_.infos, TypeIndex::Network))
		networks->objectChanged(&network, true);
}

Network* RunMapEdits::addNetwork(uint32_t net, uint32_t mask, const std::string& name) const
{
	AMsgMap* networks = runMap(run_.infos, TypeIndex::Network);
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	if (!networks || !elements || !run_.map)
		return nullptr;
	const NetworkMap& map = *run_.map;
	ref<BaseObject> object(networks->newObject());
	auto* network = static_cast<Network*>(object.get());
	network->name = name.empty() ? kDefaultNetworkName : name;
	network->subnets = {net, mask};
	network->netMapID = map.id;
	// Comes before the element is filled in, because the element refers to the Network by id and
	// its add hooks run with that reference set.
	networks->add(network);
	ref<BaseObject> drawn(elements->newObject());
	auto* element = static_cast<NetworkMapElement*>(drawn.get());
	element->name = map.networkLabel;
	element->mapID = map.id;
	element->type = kItemElement;
	element->itemType = kNetworkItem;
	element->itemID = network->id;
	element->itemUpColor = map.networkColor;
	element->itemShape = map.networkShape;
	element->itemFont = map.networkFont;
	if (addAsServer(*elements, element)) {
		network->netMapElementID = element->id;
		network->mapElement = ref<BaseObject>(element);
		networks->objectChanged(network, true);
	}
	return network;
}

Link* RunMapEdits::addLink(NetworkMapElement* a, NetworkMapElement* b, uint32_t mastering, uint32_t deviceId,
	const SnmpInterface* row) const
{
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	AMsgMap* links = runMap(run_.infos, TypeIndex::Link);
	AMsgMap* types = runMap(run_.infos, TypeIndex::LinkType);
	if (!a || !b || !elements || !links || !run_.map)
		return nullptr;
	const NetworkMap& map = *run_.map;
	for (NetworkMapElement* line : elementsOf(*elements, map.id, kLinkElement)) {
		// Two elements carry at most one line, whichever way round it was drawn: a line from 5 to
		// 9 also rules out one from 9 to 5. Null then tells the caller that no link was made, as
		// it does for a missing element or map.
		if ((line->linkFrom == a->id && line->linkTo == b->id) || (line->linkFrom == b->id && line->linkTo == a->id))
			return nullptr;
		const auto* drawn = static_cast<const Link*>(links->find(line->linkID));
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
		link->history = run_.graphLinks;
	}
	for (BaseObject* o = types ? types->next(nullptr) : nullptr; o; o = types->next(o)) {
		const auto* type = static_cast<const LinkType*>(o);
		// Without an interface row there is no type or speed to compare, so only a type bound to
		// no SNMP type fits. If none fits, or there is no LinkType map, typeID is left as
		// newObject gave it.
		bool fits = row ? (type->snmpType == BADID || type->snmpType == row->type) && type->snmpSpeed <= row->speed
						: type->snmpType == BADID;
		if (fits) {
			link->typeID = type->id;
			break;
		}
	}
	link->netMapID = map.id;
	links->add(link);
	// As a client's add: the link's traffic poll (and, with history, its sources) start.
	links->afterAdd(link);
	ref<BaseObject> drawn(elements->newObject());
	auto* line = static_cast<NetworkMapElement*>(drawn.get());
	line->name = map.linkLabel;
	line->mapID = map.id;
	line->type = kLinkElement;
	line->linkFrom = a->id;
	line->linkTo = b->id;
	line->linkID = link->id;
	line->itemUpColor = map.linkColor;
	line->itemDownPartialColor = map.linkLabelColor;
	line->itemDownCompleteColor = map.linkFullColor;
	line->itemFont = map.linkFont;
	line->linkWidth = map.linkThickness;
	// The link is kept and returned even if its line is refused. The checks above go through drawn
	// lines, so such a link doesn't stop a later one between the same elements.
	if (addAsServer(*elements, line)) {
		link->netMapElementID = line->id;
		links->objectChanged(link, true);
	}
	return link;
}
