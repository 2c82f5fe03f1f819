// The Services and Links maps: what a removed service or link lets go of.
#include "common/maps/device_maps.h"

zt::message Services::onRemove(Service* service, Service*)
{
	clearRuntimeRefs(service);
	services().forgetServiceOutages(service->id);
	return accept();
}

void Services::copyTyped(Service* destination, const Service* source)
{
	destination->copyFrom(*source);
	destination->upDuration = source->upDuration;
	destination->downDuration = source->downDuration;
}

// A link element is leaving its map: the Link it draws (its linkID) is
// reset and removed (AMsgMap::removeObj, then onRemoved), without its
// remove rule. A linkID naming no link: nothing.
void Links::removeForElement(const NetworkMapElement* element)
{
	ref<Link> link(find(element->linkID));
	if (!link)
		return;
	resetRuntimeLinks(link.get());
	removeObj(link.get());
	onRemoved(link.get());
}
