// The devices shown by map elements and their counted status.
#include "server/netmap/shown_devices.h"

#include <algorithm>
#include <vector>

bool ShownDevices::show(uint32_t elementId, const Shown& shown)
{
	if (shown_.find(elementId))
		return false;
	shown_.insert({elementId, shown});
	return true;
}

std::optional<ShownDevices::Shown> ShownDevices::hide(uint32_t elementId)
{
	const Entry* found = shown_.find(elementId);
	if (!found)
		return std::nullopt;
	Shown shown = found->shown;
	shown_.erase(elementId);
	return shown;
}

void ShownDevices::statusChanged(uint32_t deviceId, uint32_t status, const Move& move)
{
	// In the order the elements came (ids grow), whatever order the index
	// keeps them in: the maps' counters move in the same order every time.
	std::vector<uint32_t> elements;
	shown_.forEachWithKey(deviceId, [&](const Entry& entry) { elements.push_back(entry.id); });
	std::sort(elements.begin(), elements.end());
	for (uint32_t elementId : elements) {
		Entry* entry = shown_.find(elementId);
		if (!entry || entry->shown.status == status)
			continue;
		Shown& shown = entry->shown;
		uint32_t from = shown.status;
		shown.status = status;
		move(shown.mapId, from, status);
	}
}
