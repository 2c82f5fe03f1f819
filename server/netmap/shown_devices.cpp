// The devices shown by map elements and their counted status.
#include "server/netmap/shown_devices.h"

#include <algorithm>
#include <vector>

bool ShownDevices::show(uint32_t elementId, const Shown& shown)
{
	if (!byElement_.emplace(elementId, shown).second)
		return false;
	elementsOfDevice_.emplace(shown.deviceId, elementId);
	return true;
}

std::optional<ShownDevices::Shown> ShownDevices::hide(uint32_t elementId)
{
	auto found = byElement_.find(elementId);
	if (found == byElement_.end())
		return std::nullopt;
	Shown shown = found->second;
	byElement_.erase(found);
	auto [from, to] = elementsOfDevice_.equal_range(shown.deviceId);
	for (auto it = from; it != to; ++it)
		if (it->second == elementId) {
			elementsOfDevice_.erase(it);
			break;
		}
	return shown;
}

void ShownDevices::statusChanged(uint32_t deviceId, uint32_t status, const Move& move)
{
	auto [from, to] = elementsOfDevice_.equal_range(deviceId);
	if (from == to)
		return;
	// In the order the elements came (ids grow), whatever order the index
	// keeps them in: the maps' counters move in the same order every time.
	std::vector<uint32_t> elements;
	for (auto it = from; it != to; ++it)
		elements.push_back(it->second);
	std::sort(elements.begin(), elements.end());
	for (uint32_t elementId : elements) {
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
