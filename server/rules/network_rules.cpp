// A removed network's elements.
#include "server/rules/network_rules.h"

#include "common/maps/neighbour_maps.h"
#include "server/netmap/element_removal.h"

// Clears the removed network's elements from the neighbouring element map, then accepts; without
// that map it accepts straight away.
zt::message SrvNetworks::onRemove(Network* network, Network*)
{
	if (AMsgMap* elements = neighbourMap(this, TypeIndex::NetworkMapElement))
		removeElementsOfNetwork(*elements, network->id);
	return accept();
}
