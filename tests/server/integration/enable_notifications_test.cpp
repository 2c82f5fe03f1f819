// A subscriber to the settings record while the server enables a store of
// many rows, and reads nothing until the enable is over: it hears of the
// enable a few times per second of it, not once per row, ends with the state
// "running", and stays connected.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/courier/keys.h"
#include "tests/server/integration/objs_table.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/map_numbers.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRows = 20000;
constexpr uint32_t kSettingsState = 3;

// A store of kRows devices, written with the SQLite library before the enable.
bool writeDeviceStore(const std::string& path)
{
	return writeObjsTable(path, kRows, [](uint32_t i, uint32_t& id) {
		id = 100000 + i;
		zt::message row;
		row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{mapnumbers::kDevices});
		row.insert(zt::OBJ_ID, id);
		row.insert(zt::OBJ_NAME, "device " + std::to_string(id));
		return row;
	});
}

class EnableNotificationsTest : public WardexFixture {};

TEST_F(EnableNotificationsTest, ASubscriberHearsOfALargeEnableAtAPacedRateAndStaysConnected)
{
	ASSERT_TRUE(root().writeFile("/flash/user/data/.keep", ""));
	ASSERT_TRUE(writeDeviceStore(dataDir() + "/wardex.db"));
	std::unique_ptr<BusPeer> subscriber = connectClient();
	ASSERT_TRUE(subscriber);
	auto subscribed = subscriber->call({103, 100}, zt::CMD_SUBSCRIBE);
	ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));

	auto start = std::chrono::steady_clock::now();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	auto enableMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

	// Read only now, as a subscriber that was busy elsewhere would.
	std::vector<std::string> states;
	while (auto notice = subscriber->receive(1s))
		if (!notice->get<bool>(zt::SYS_IS_REPLY) && notice->kind(kSettingsState) == zt::FieldKind::String)
			states.push_back(notice->get<std::string>(kSettingsState));
	ASSERT_FALSE(states.empty());
	EXPECT_EQ(states.back(), "running");
	// One per 100 ms of the enable, and the few that are always sent (job
	// starts and ends, the applied settings).
	EXPECT_LE(states.size(), size_t(enableMs.count() / 100 + 8))
		<< states.size() << " notifications in " << enableMs.count() << " ms";
	EXPECT_FALSE(subscriber->closed());
	auto record = subscriber->call({103, 100}, zt::CMD_GET);
	ASSERT_TRUE(record);
	EXPECT_EQ(record->get<std::string>(kSettingsState), "running");
	ZtcResult last = ztc(
		{"103,15", "--cmd", "0xfe0002", R"({"0xfe0001": {"u32": )" + std::to_string(100000 + kRows - 1) + "}}"});
	EXPECT_EQ(last.reply.get<std::string>(zt::OBJ_NAME), "device " + std::to_string(100000 + kRows - 1)) << last.out;
}

}  // namespace
}  // namespace wardex::test
