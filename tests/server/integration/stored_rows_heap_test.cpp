// What a stored object costs the running server: wardex enabled on a store
// of devices written as the server writes its rows holds, at "running", at
// most so many bytes of heap per row above the same wardex on an empty data
// directory. Each device's texts at their defaults (the login user, the
// custom fields, the router's status texts) are where a std::string per
// field took four words of every object; held as shared texts they take one
// and share the default's bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "platform/courier/keys.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/objs_table.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/map_numbers.h"

namespace wardex::test {
namespace {

constexpr uint32_t kStoredDevices = 10000;
constexpr uint32_t kFirstId = 100000;

// kStoredDevices devices as the server stores them: the map in SYS_TO and every
// stored field of the object, an address and a name of each its own.
bool writeStoredDevices(const std::string& path)
{
	Common schema;
	return writeObjsTable(path, kStoredDevices, [](uint32_t i, uint32_t& id) {
		Device device;
		device.id = id = kFirstId + i;
		device.name = "host " + std::to_string(i);
		device.addresses = {htonl(0x0a000001 + i)};
		zt::message row;
		row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{mapnumbers::kDevices});
		device.save(row, MASK_STORE);
		return row;
	});
}

class StoredRowsHeapTest : public WardexFixture {
protected:
	// Enables wardex on the data directory dir of the test's user and waits
	// for "running"; its heap in use then.
	uint64_t heapAtRunning(const std::string& dir)
	{
		EXPECT_EQ(setSettings(true, dir).status, 0);
		EXPECT_TRUE(waitState("running")) << state() << wardex->report();
		return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	}
};

TEST_F(StoredRowsHeapTest, AStoredDeviceTakesAtMost700BytesOfHeapAtRunning)
{
	ASSERT_TRUE(root().writeFile("/flash/user/empty/.keep", ""));
	ASSERT_TRUE(root().writeFile("/flash/user/data/.keep", ""));
	ASSERT_TRUE(writeStoredDevices(dataDir() + "/wardex.db"));
	const uint64_t empty = heapAtRunning("empty");
	const uint64_t loaded = heapAtRunning("data");
	ASSERT_GT(empty, 0u);
	ASSERT_GT(loaded, empty);
	// The last device is served: the store was loaded, not refused.
	ZtcResult last = ztc({"103,15", "--cmd", "0xfe0002",
		R"({"0xfe0001": {"u32": )" + std::to_string(kFirstId + kStoredDevices - 1) + "}}"});
	EXPECT_EQ(last.reply.get<std::string>(zt::OBJ_NAME), "host " + std::to_string(kStoredDevices - 1)) << last.out;
	const double perRow = double(loaded - empty) / kStoredDevices;
	RecordProperty("heap_bytes_per_stored_device", std::to_string(perRow));
	// With a std::string per text field a stored device held some 864
	// bytes; with shared texts some 576, and 560 with its members laid out
	// without padding.
	EXPECT_LE(perRow, 700.0) << "heap in use " << empty << " bytes on an empty store, " << loaded << " on "
							 << kStoredDevices << " devices";
}

}  // namespace
}  // namespace wardex::test
