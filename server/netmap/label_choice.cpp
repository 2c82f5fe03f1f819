// Label templates, refresh intervals and link usage of map elements.
#include "server/netmap/label_choice.h"

#include <algorithm>

#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "base/schema/snmp_types.h"
#include "base/schema/talmor_types.h"
#include "server/netmap/element_placement.h"

namespace {

// Each function here picks the first applicable source from several, going from the most specific
// to the most general. Label text comes from the element, its map or the configuration, the
// refresh interval from the same three, and a link's usage from its interface's rates against one
// chosen speed. Nothing is stored between calls.
constexpr uint32_t kSimpleLinkMastering = 0;  // MasteringTypeEnum

const std::string& choose(bool mapHasOwn, const std::string& mapText, const std::string& configText)
{
	return mapHasOwn ? mapText : configText;
}

}  // namespace

std::string labelTemplateText(const NetworkMapElement& element, const NetworkMap* map, const Link* link,
	const ServerConfiguration& config)
{
	if (element.itemUseLabel)
		return element.name;
	const bool own = map != nullptr;
	// Stands in for the map's text when there is no map, so a null map is not read; choose then
	// returns the configuration's text.
	static const std::string none;
	if (element.type == kLinkElement) {
		// Without the link object its mastering type cannot be tested, so such an element still
		// gets a template.
		if (link && link->masteringType == kSimpleLinkMastering)
			return {};
		return choose(own && map->useLinkLabel, own ? map->linkLabel : none, config.mapLinkLabel);
	}
	if (element.type != kItemElement)
		return element.name;
	switch (element.itemType) {
	case kDeviceItem:
		return choose(own && map->useDeviceLabel, own ? map->deviceLabel : none, config.mapDeviceLabel);
	case kNetworkItem:
		return choose(own && map->useNetworkLabel, own ? map->networkLabel : none, config.mapNetworkLabel);
	case kSubmapItem:
		return choose(own && map->useSubmapLabel, own ? map->submapLabel : none, config.mapSubmapLabel);
	default:
		return element.name;
	}
}

uint32_t labelRefreshMs(const NetworkMapElement* element, const NetworkMap* map, const ServerConfiguration* config)
{
	// A null source counts as 0 and is passed over. The product is taken in 64 bits and capped:
	// 5000000 seconds would be 5000000000 ms and gives 4294967295.
	for (uint32_t seconds : {element ? element->labelRefreshInterval : 0, map ? map->labelRefreshInterval : 0,
			 config ? config->mapLabelRefreshInterval : 0})
		if (seconds != 0)
			return uint32_t(std::min<uint64_t>(uint64_t(seconds) * 1000, UINT32_MAX));
	return kFallbackLabelRefreshSeconds * 1000;
}

uint64_t linkUsagePercent(const Link& link, const LinkType* type, const LinkInterface& interface)
{
	uint64_t rate = 0, speed = 0;
	if (const auto* router = dynamic_cast<const TalmorInterface*>(interface.router.get())) {
		rate = std::max(router->answRxB, router->answTxB);
		speed = router->speedBps;
	}
	if (const auto* row = dynamic_cast<const SnmpInterface*>(interface.snmp.get())) {
		rate = std::max(row->inOctetsRate, row->outOctetsRate);
		speed = row->speed;
	}
	if (type && type->snmpSpeed != 0)
		speed = type->snmpSpeed;
	// Whole division drops the fraction and nothing caps the result: a rate of 300 at a speed of
	// 200 gives 150.
	if (link.speed != 0)
		return rate * 100 / link.speed;
	return speed != 0 ? rate * 100 / speed : 0;
}
