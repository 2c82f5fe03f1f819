// What the refresher's walks of many devices keep together: the rows of all
// tables stop at their bounds whichever device's walk crosses them, count
// again as soon as rows leave, and go with the last device that holds their
// address. A walk of an agent that answers slowly stops at its time.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "common/maps/device_maps.h"
#include "platform/courier/lstream.h"
#include "tests/server/snmp/refresher_fixture.h"

namespace {

using snmptest::kDevice;
using snmptest::limitsWith;
using snmptest::RefresherTest;
using snmptest::operator+;

const uint32_t kOtherDevice = htonl(0x7f000009);
const std::string kArpTableText = "Snmp Arp table 1.3.6.1.2.1.4.22.1";
// A kept ARP row of the fixture: its object, an index of 5 components and
// values of 4, 6, 4 and 4 bytes.
constexpr size_t kArpRowBytes = kSnmpRowBytes + 20 + 18;

class RowsOfAllTablesTest : public RefresherTest {
protected:
	// An agent of three rows at every address.
	void SetUp() override
	{
		for (uint32_t host = 1; host <= 3; host++)
			putArpRow(1, host);
		putNextTable();
	}
	size_t rowsAt(uint32_t device)
	{
		size_t rows = 0;
		for (SnmpArp* row : arpRows())
			rows += row->addr == device;
		return rows;
	}
	void walk(uint32_t device)
	{
		ref<RefObject> waiting = ask(0, device);
		ASSERT_TRUE(agent.deliverAll());
	}
};

struct AllTablesCase {
	const char* name;
	SnmpWalkLimits limits;
	std::string bound;
};

const AllTablesCase kAllTablesCases[] = {
	{"Rows", limitsWith(&SnmpWalkLimits::rowsOfAllTables, 5), "5 rows of all tables"},
	{"Bytes", limitsWith(&SnmpWalkLimits::bytesOfAllTables, 5 * kArpRowBytes + 10),
		std::to_string(5 * kArpRowBytes + 10) + " bytes of all tables"},
};

class AllTablesBoundTest : public RowsOfAllTablesTest, public ::testing::WithParamInterface<AllTablesCase> {};

// Two devices of three rows each against a bound of five: the second
// device's walk keeps two and says which bound stopped it; walking either
// again keeps what it kept. Once the first device's rows leave (its table
// emptied), the second keeps all three.
TEST_P(AllTablesBoundTest, TheSecondDevicesWalkStopsWhereAllTablesAreFull)
{
	const AllTablesCase& c = GetParam();
	refresher.setWalkLimits(c.limits);
	zt::LogCapture log;
	walk(kDevice);
	walk(kOtherDevice);
	EXPECT_EQ(rowsAt(kDevice), 3u);
	EXPECT_EQ(rowsAt(kOtherDevice), 2u);
	EXPECT_EQ(refresher.rowsKept().rows(), 5u);
	EXPECT_EQ(refresher.rowsKept().bytes(), 5 * kArpRowBytes);
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{snmpWalkStoppedText(0, kOtherDevice, kArpTableText, c.bound)});

	clock.advance(1000);
	walk(kDevice);
	EXPECT_EQ(rowsAt(kDevice), 3u) << "a row read again counts once";

	for (uint32_t host = 1; host <= 3; host++)
		removeArpRow(1, host);
	clock.advance(1000);
	walk(kDevice);
	EXPECT_EQ(rowsAt(kDevice), 0u);
	for (uint32_t host = 1; host <= 3; host++)
		putArpRow(1, host);
	clock.advance(1000);
	walk(kOtherDevice);
	EXPECT_EQ(rowsAt(kOtherDevice), 3u);
	EXPECT_EQ(refresher.rowsKept().rows(), 3u);
	EXPECT_EQ(refresher.rowsKept().bytes(), 3 * kArpRowBytes);
}

INSTANTIATE_TEST_SUITE_P(Bounds, AllTablesBoundTest, ::testing::ValuesIn(kAllTablesCases),
	[](const ::testing::TestParamInfo<AllTablesCase>& info) { return std::string(info.param.name); });

// A row that leaves its map by a client's remove stops counting too.
TEST_F(RowsOfAllTablesTest, ARowRemovedByAClientStopsCounting)
{
	walk(kDevice);
	ASSERT_EQ(refresher.rowsKept().rows(), 3u);
	arps->removeObject(arpRows().front());
	EXPECT_EQ(refresher.rowsKept().rows(), 2u);
	EXPECT_EQ(refresher.rowsKept().bytes(), 2 * kArpRowBytes);
}

// An agent that answers each request only after two seconds: the walk stops
// at the first row past its time and keeps the rows before. Each pass has
// its own time: the next, started past the first one's, stops at the same row.
TEST_F(RowsOfAllTablesTest, AWalkStopsAtItsTime)
{
	for (uint32_t host = 4; host <= 10; host++)
		putArpRow(1, host);
	SnmpWalkLimits limits;
	limits.msPerWalk = 5000;
	refresher.setWalkLimits(limits);
	zt::LogCapture log;
	const std::string stopped = snmpWalkStoppedText(0, kDevice, kArpTableText, "5 seconds per walk");
	for (size_t pass = 1; pass <= 2; pass++) {
		ref<RefObject> waiting = ask(0);
		// Rows met at 0, 2 and 4 s are within the bound; the one at 6 s is not.
		for (int answer = 0; answer < 4; answer++) {
			if (answer > 0)
				clock.advance(2000);
			ASSERT_EQ(agent.waiting(), 1u) << "pass " << pass << ", answer " << answer;
			agent.deliverAll(1);
		}
		EXPECT_EQ(agent.waiting(), 0u) << "nothing more asked";
		EXPECT_EQ(passes, std::vector<size_t>(pass, 3)) << "pass " << pass;
		EXPECT_EQ(arpRows().size(), 3u);
		EXPECT_EQ(log.lines(zt::LogLevel::Warning), std::vector<std::string>(pass, stopped)) << "pass " << pass;
		clock.advance(1000);
	}
}

// Once no device holds an address, its rows go from every table and its
// sessions end, a walk under way served with what it read; the rows of
// addresses still held stay, and all tables count only what stays.
TEST_F(RowsOfAllTablesTest, TheRowsOfAnAddressNoDeviceHoldsGo)
{
	ref<Devices> devices{served(new Devices)};
	refresher.followDevices(*devices);
	const uint32_t kThird = htonl(0x7f00000a);
	auto addDevice = [&](const char* name, std::vector<uint32_t> addresses) {
		ref<Device> device(new Device);
		device->name = name;
		device->addresses = std::move(addresses);
		devices->add(device.get());
		return device;
	};
	ref<Device> first = addDevice("first", {kDevice});
	ref<Device> second = addDevice("second", {kOtherDevice, kDevice});
	ref<Device> third = addDevice("third", {kThird});
	ASSERT_EQ(devices->size(), 3u);
	walk(kDevice);
	walk(kOtherDevice);
	ref<RefObject> underWay = ask(0, kThird);
	ASSERT_FALSE(agent.deliverAll(2)) << "two rows read, the third asked";
	ASSERT_EQ(arpRows().size(), 8u);

	devices->removeObj(first.get());
	clock.advance(1);
	EXPECT_EQ(arpRows().size(), 8u) << "another device holds the first one's address";

	devices->removeObj(second.get());
	devices->removeObj(third.get());
	EXPECT_EQ(arpRows().size(), 8u) << "the rows go at the next turn";
	clock.advance(1);
	EXPECT_EQ(arpRows().size(), 0u);
	EXPECT_TRUE(arps->deviceTables().empty());
	EXPECT_EQ(passes, (std::vector<size_t>{3, 3, 2})) << "the walk under way served with its rows";
	EXPECT_EQ(agent.waiting(), 0u) << "and asks nothing more";
	EXPECT_EQ(refresher.rowsKept().rows(), 0u);
	EXPECT_EQ(refresher.rowsKept().bytes(), 0u);
	EXPECT_EQ(refresher.deviceRows(0, kDevice), 0u);
}

}  // namespace
