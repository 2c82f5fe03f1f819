// The devices shown by map elements: each element's counted status moves
// once for each change of its device, in the order the elements came, and
// an element hidden moves no more; ten thousand drawn devices keep their
// places in little memory.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/netmap/shown_devices.h"
#include "tests/server/netmap/device_status.h"

namespace {

using Moves = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;  // map, from, to

using enum wardex::test::DeviceStatus;

TEST(ShownDevicesTest, AStatusChangeMovesEachElementOfTheDeviceOnce)
{
	ShownDevices shown;
	// Device 7 on maps 100, 101 and 102 (elements 3, 5, 9); device 8 on map 100.
	EXPECT_TRUE(shown.show(3, {7, 100, kUnknown}));
	EXPECT_TRUE(shown.show(5, {7, 101, kUp}));
	EXPECT_TRUE(shown.show(9, {7, 102, kUnknown}));
	EXPECT_TRUE(shown.show(4, {8, 100, kUnknown}));
	EXPECT_FALSE(shown.show(5, {7, 101, kDown})) << "already counted";
	struct Case {
		const char* what;
		uint32_t device, status;
		Moves moves;
	};
	const Case cases[] = {
		{"up", 7, kUp, {{100, kUnknown, kUp}, {102, kUnknown, kUp}}},
		{"up again", 7, kUp, {}},
		{"down", 7, kDown, {{100, kUp, kDown}, {101, kUp, kDown}, {102, kUp, kDown}}},
		{"the other device", 8, kDown, {{100, kUnknown, kDown}}},
		{"a device nothing shows", 99, kUp, {}},
	};
	for (const Case& c : cases) {
		Moves moves;
		shown.statusChanged(c.device, c.status,
			[&moves](uint32_t mapId, uint32_t from, uint32_t to) { moves.emplace_back(mapId, from, to); });
		EXPECT_EQ(moves, c.moves) << c.what;
	}
}

TEST(ShownDevicesTest, AHiddenElementGivesBackWhatItCountedAndMovesNoMore)
{
	ShownDevices shown;
	shown.show(3, {7, 100, kUnknown});
	shown.show(5, {7, 101, kUnknown});
	shown.statusChanged(7, kUp, [](uint32_t, uint32_t, uint32_t) {});
	std::optional<ShownDevices::Shown> hidden = shown.hide(3);
	ASSERT_TRUE(hidden);
	EXPECT_EQ(hidden->mapId, 100u);
	EXPECT_EQ(hidden->status, uint32_t(kUp));
	EXPECT_FALSE(shown.shows(3));
	EXPECT_FALSE(shown.hide(3)) << "counted nothing any more";
	Moves moves;
	shown.statusChanged(7, kDown,
		[&moves](uint32_t mapId, uint32_t from, uint32_t to) { moves.emplace_back(mapId, from, to); });
	EXPECT_EQ(moves, (Moves{{101, kUp, kDown}}));
	shown.hide(5);
	moves.clear();
	shown.statusChanged(7, kUp,
		[&moves](uint32_t mapId, uint32_t from, uint32_t to) { moves.emplace_back(mapId, from, to); });
	EXPECT_TRUE(moves.empty());
	EXPECT_TRUE(shown.show(5, {7, 101, kUnknown})) << "shown again once hidden";
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// Every drawn device holds its element's place here: an entry found by the
// element and by the device. A list of its own for each device took some
// 130 bytes, a node for the element and one for the device's list some 80.
TEST(ShownDevicesTest, ADrawnDeviceTakesFewBytes)
{
	constexpr uint32_t kDrawn = 10000;
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	ShownDevices shown;
	for (uint32_t i = 0; i < kDrawn; ++i)
		shown.show(20000 + i, {i, 100 + i / 250, kUnknown});
	const size_t perDevice = (heapFigures().inUse - before) / kDrawn;
	EXPECT_LE(perDevice, 48u);
}
#endif

}  // namespace
