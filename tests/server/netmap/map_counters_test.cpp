// A network map's per-status device counters and the status they give.
#include "server/netmap/map_counters.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/schema/common.h"
#include "base/schema/map_types.h"
#include "tests/server/netmap/device_status.h"

namespace {

using enum wardex::test::DeviceStatus;

// The status is what the map must show once all of added went in and then all of removed came out
// again.
struct Case {
	const char* name;
	std::vector<uint32_t> added;
	std::vector<uint32_t> removed;
	uint32_t status;
};

// From worst to best the order is down, partially down, acknowledged, up, unknown. That is not the
// order of the numbers: kAcked is 4, the highest, yet kPartial, 2, wins over it.
const Case kCases[] = {
	{"empty map", {}, {}, kUnknown},
	{"only unknown devices", {kUnknown, kUnknown}, {}, kUnknown},
	{"one up", {kUp, kUnknown}, {}, kUp},
	{"one down among three up", {kUp, kDown, kUp, kUp}, {}, kDown},
	{"the down device left", {kUp, kDown, kUp, kUp}, {kDown}, kUp},
	{"partially down beats acknowledged", {kAcked, kPartial, kUp}, {}, kPartial},
	{"acknowledged beats up", {kAcked, kUp}, {}, kAcked},
	{"down beats partially down", {kPartial, kDown}, {}, kDown},
	{"the last device left", {kDown}, {kDown}, kUnknown},
	{"a status out of range counts the device only", {7}, {}, kUnknown},
};

TEST(MapCountersTest, StatusIsTheWorstOfTheDevicesOnTheMap)
{
	Common common;  // the registry the map's type comes from
	for (const Case& c : kCases) {
		NetworkMap map;
		for (uint32_t status : c.added)
			countDeviceAdded(map, status);
		for (uint32_t status : c.removed)
			countDeviceRemoved(map, status);
		// Read without a call to updateMapStatus: the counting functions have to leave the status
		// worked out themselves.
		EXPECT_EQ(map.status, c.status) << c.name;
		// The subtraction is unsigned, so a case must not remove more devices than it adds.
		EXPECT_EQ(map.devicesCount, c.added.size() - c.removed.size()) << c.name;
	}
}

TEST(MapCountersTest, EachStatusHasItsCounter)
{
	Common common;
	NetworkMap map;
	for (uint32_t status : {kUnknown, kUp, kUp, kPartial, kPartial, kPartial, kDown, kAcked, kAcked})
		countDeviceAdded(map, status);
	EXPECT_EQ(map.devicesUnknown, 1u);
	EXPECT_EQ(map.devicesUp, 2u);
	EXPECT_EQ(map.devicesPartiallyDown, 3u);
	EXPECT_EQ(map.devicesDown, 1u);
	EXPECT_EQ(map.devicesAcked, 2u);
	// False means the status did not change: the adds had already brought it to kDown.
	EXPECT_FALSE(updateMapStatus(map));  // already worked out
}

}  // namespace
