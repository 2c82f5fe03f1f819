// The installed rule services and their do-nothing defaults.
#include "common/maps/rule_services.h"

namespace {

OutageKeeper* installedOutageKeeper = nullptr;

}  // namespace

void setOutageKeeper(OutageKeeper* keeper) { installedOutageKeeper = keeper; }

void forgetServiceOutages(uint32_t serviceId)
{
	if (installedOutageKeeper)
		installedOutageKeeper->forgetService(serviceId);
}
