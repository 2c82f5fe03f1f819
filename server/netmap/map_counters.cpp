// A network map's device counters and status.
#include "server/netmap/map_counters.h"

#include "base/schema/map_types.h"
#include "platform/bedrock/check.h"
#include "server/monitor/device_work.h"

namespace {

// A device's status selects one counter of the map, and adding or removing a device changes that
// counter together with the total. Both then derive the map's status again from the counters,
// testing them from worst to best. With 1 device down and 5 up the map is down.
uint32_t* mapCounterOf(NetworkMap& map, uint32_t status)
{
	switch (status) {
	case DEVICE_UNKNOWN:
		return &map.devicesUnknown;
	case DEVICE_UP:
		return &map.devicesUp;
	case DEVICE_PARTIALLY_DOWN:
		return &map.devicesPartiallyDown;
	case DEVICE_DOWN:
		return &map.devicesDown;
	case DEVICE_ACKED:
		return &map.devicesAcked;
	default:
		return nullptr;
	}
}

}  // namespace

void countDeviceAdded(NetworkMap& map, uint32_t status)
{
	map.devicesCount++;
	if (uint32_t* counter = mapCounterOf(map, status))
		(*counter)++;
	updateMapStatus(map);
}

void countDeviceRemoved(NetworkMap& map, uint32_t status)
{
	WDX_ASSERT(map.devicesCount != 0);
	map.devicesCount--;
	// A status counter already at 0 stays there, since an unsigned decrement would wrap to
	// 4294967295.
	if (uint32_t* counter = mapCounterOf(map, status); counter && *counter)
		(*counter)--;
	updateMapStatus(map);
}

bool updateMapStatus(NetworkMap& map)
{
	uint32_t status = map.devicesDown ? DEVICE_DOWN
		: map.devicesPartiallyDown    ? DEVICE_PARTIALLY_DOWN
		: map.devicesAcked            ? DEVICE_ACKED
		: map.devicesUp               ? DEVICE_UP
									  : DEVICE_UNKNOWN;
	bool changed = status != map.status;
	map.status = status;
	return changed;
}
