// The devices shown by map elements and their counted status.
#include "server/netmap/shown_devices.h"

#include <algorithm>

bool ShownDevices::show(uint32_t elementId, const Shown& shown)
{
	if (!byElement_.emplace(elementId, shown).second)
		return false;
	elementsOfDevice_[shown.deviceId].push_back(elementId);
	return true;
}

std::optional<ShownDevices::Shown> ShownDevices::hide(uint32_t elementId)
{
	auto found = byElement_.find(elementId);
	if (found == byElement_.end())
		return std::nullopt;
	Shown shown = found->second;
	byElement_.erase(found);
	auto elements = elementsOfDevice_.find(shown.deviceId);
	std::erase(elements->second, elementId);
	if (elements->second.empty())
		elementsOfDevice_.erase(elements);
	return shown;
}

void ShownDevices::statusChanged(uint32_t deviceId, uint32_t status, const Move& move)
{
	auto elements = elementsOfDevice_.find(deviceId);
	if (elements == elementsOfDevice_.end())
		return;
	for (uint32_t elementId : elements->second) {
		Shown& shown = byElement_.at(elementId);
		if (shown.status == status)
			continue;
		uint32_t from = shown.status;
		shown.status = status;
		move(shown.mapId, from, status);
	}
}

void ShownDevices::clear()
{
	byElement_.clear();
	elementsOfDevice_.clear();
}
