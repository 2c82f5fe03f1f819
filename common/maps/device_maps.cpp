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

void Links::removeForElement(const NetworkMapElement* element)
{
	ref<Link> link(find(element->linkID));
	if (!link)
		return;
	resetRuntimeLinks(link.get());
	removeObj(link.get());
	onRemoved(link.get());
}
