// The MAC-mapping poll with a fake agent and the process clock in the
// test's hand: which mappings a device's tables give, how a sweep removes
// the unconfirmed ones, and the pace of the steps.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>

#include "common/maps/device_maps.h"
#include "common/maps/mac_mappings.h"
#include "common/maps/snmp_maps.h"
#include "server/snmp/mac_poll.h"
#include "server/snmp/snmp_refresher.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/support/recording_looper.h"

namespace {

using snmptest::addressVarbind;
using snmptest::FakeAgent;
using snmptest::kArpTable;
using snmptest::kIpTable;
using snmptest::mac;
using snmptest::numberVarbind;
using snmptest::Oid;
using snmptest::textVarbind;
using snmptest::operator+;

const Oid kIfTable = {1, 3, 6, 1, 2, 1, 2, 2, 1};

class MacPollTest : public maptest::MapTest {
protected:
	MacPollTest()
	{
		mapServices.directory = &directory;
		directory.devices = devices.get();
	}

	uint32_t addDevice(uint32_t hostOrder)
	{
		ref<Device> device(new Device);
		device->name = "d" + std::to_string(hostOrder & 0xff);
		device->addresses = {htonl(hostOrder)};
		device->macLookup = 0;
		return devices->add(device.get());
	}

	// Interface 2 with its MAC, the address 10.0.0.5 on it, and an ARP
	// entry of 10.0.0.9 with another MAC.
	void fillAgent()
	{
		Oid one = {2};
		agent.objects[kIfTable + Oid{1} + one] = numberVarbind(kIfTable + Oid{1} + one, 2, 2);
		agent.objects[kIfTable + Oid{6} + one] = textVarbind(kIfTable + Oid{6} + one, mac(0x22));
		Oid ip = {10, 0, 0, 5};
		agent.objects[kIpTable + Oid{1} + ip] = addressVarbind(kIpTable + Oid{1} + ip, 0x0a000005);
		agent.objects[kIpTable + Oid{2} + ip] = numberVarbind(kIpTable + Oid{2} + ip, 2, 2);
		putArp();
	}
	void putArp()
	{
		Oid arp = {2, 10, 0, 0, 9};
		agent.objects[kArpTable + Oid{1} + arp] = numberVarbind(kArpTable + Oid{1} + arp, 2, 2);
		agent.objects[kArpTable + Oid{2} + arp] = textVarbind(kArpTable + Oid{2} + arp, mac(0x99));
		agent.objects[kArpTable + Oid{3} + arp] = addressVarbind(kArpTable + Oid{3} + arp, 0x0a000009);
	}

	std::vector<std::pair<uint32_t, uint32_t>> sightings()  // (address host order, source)
	{
		std::vector<std::pair<uint32_t, uint32_t>> seen;
		for (BaseObject* o = mappings->next(nullptr); o; o = mappings->next(o)) {
			auto* m = static_cast<SrvMacMapping*>(o);
			seen.emplace_back(ntohl(m->address), m->sourceType);
		}
		std::sort(seen.begin(), seen.end());
		return seen;
	}

	struct Directory : MapDirectory {
		AMsgMap* findMap(uint32_t number) override { return number == 15 ? devices : nullptr; }
		AMsgMap* devices = nullptr;
	} directory;
	wardex::test::RecordingLooper looper;
	FakeAgent agent;
	snmptest::FixedProfiles profiles;
	SnmpRefresher refresher{agent, profiles};
	ref<Devices> devices{served(new Devices)};
	ref<MacMappings> mappings{served(new MacMappings)};
	ref<SnmpInterfaces> interfaces{served(new SnmpInterfaces)};
	ref<SnmpIps> ips{served(new SnmpIps)};
	ref<SnmpArps> arps{served(new SnmpArps)};
	ref<SnmpDhcpLeases> leases{served(new SnmpDhcpLeases)};
	uint32_t intervalSeconds = 300;
	MacMappingPoll poll{*mappings, *devices, refresher, {interfaces.get(), ips.get(), arps.get(), leases.get()},
		[this] { return intervalSeconds; }};
};

TEST_F(MacPollTest, ThirtyDevicesAreVisitedEveryTenSecondsEach)
{
	for (uint32_t i = 1; i <= 30; ++i)
		addDevice(0x7f000000 + i);
	poll.start();
	EXPECT_EQ(agent.requests.size(), 4u) << "the first device's four tables";
	for (int step = 0; step < 3; ++step) {
		clock.advance(9999);
		EXPECT_EQ(agent.requests.size(), 4u * (step + 1));
		clock.advance(1);
		EXPECT_EQ(agent.requests.size(), 4u * (step + 2));
	}
	EXPECT_EQ(MacMappingPoll::stepDelayMs(300, 30), 10000u);
}

TEST_F(MacPollTest, NoDeviceMeansAStepEveryTenSecondsAndAZeroIntervalNeverSpins)
{
	poll.start();
	clock.advance(30000);
	EXPECT_TRUE(agent.requests.empty());
	EXPECT_EQ(MacMappingPoll::stepDelayMs(0, 30), MacMappingPoll::kShortestStepMs);
	EXPECT_EQ(MacMappingPoll::stepDelayMs(0, 0), MacMappingPoll::kIdleStepMs);

	intervalSeconds = 0;
	addDevice(0x7f000001);
	clock.advance(10000);  // the idle step finds the device
	size_t before = agent.requests.size();
	clock.advance(MacMappingPoll::kShortestStepMs - 1);
	EXPECT_EQ(agent.requests.size(), before) << "no step sooner than the shortest";
}

// An interval of weeks, whose milliseconds pass 32 bits, spaces the steps
// as long as a timer can wait, never at the shortest step.
TEST_F(MacPollTest, AnIntervalOfWeeksIsNoShortStep)
{
	struct Case {
		uint32_t intervalSeconds, devices, stepMs;
	};
	const Case cases[] = {
		{4294968, 1, UINT32_MAX},         // 1,000 ms past what 32 bits hold
		{8 * 7 * 86400, 1, UINT32_MAX},   // eight weeks
		{8 * 7 * 86400, 4, 1209600000},   // shared among four: two weeks each
		{UINT32_MAX, 1000, 4294967295u},  // the largest setting
		{UINT32_MAX, 100000, 42949672},   // among many devices
	};
	for (const Case& c : cases)
		EXPECT_EQ(MacMappingPoll::stepDelayMs(c.intervalSeconds, c.devices), c.stepMs)
			<< c.intervalSeconds << " s among " << c.devices;

	// Its milliseconds less 2^32 would be a step of under a second.
	intervalSeconds = 4294968;
	addDevice(0x7f000001);
	addDevice(0x7f000002);
	poll.start();
	const size_t firstStep = agent.requests.size();
	ASSERT_GT(firstStep, 0u);
	clock.advance(3600 * 1000);
	EXPECT_EQ(agent.requests.size(), firstStep) << "the second device was polled within the hour";
}

TEST_F(MacPollTest, AddressAndArpTablesGiveMappingsThatASweepRemovesWhenGone)
{
	fillAgent();
	addDevice(0x7f000001);
	poll.start();
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(sightings(),
		(std::vector<std::pair<uint32_t, uint32_t>>{{0x0a000005, MAC_SOURCE_SNMP_IP},
			{0x0a000009, MAC_SOURCE_SNMP_ARP}}));

	// The ARP entry goes; the tables are read again after their 60 s.
	for (uint32_t column : {1u, 2u, 3u})
		agent.objects.erase(kArpTable + Oid{column, 2, 10, 0, 0, 9});
	clock.advance(300000);  // the sweep end, then the device again
	ASSERT_TRUE(agent.deliverAll());
	clock.advance(300000);  // a sweep end after a pass without the entry
	EXPECT_EQ(sightings(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x0a000005, MAC_SOURCE_SNMP_IP}}));
}

TEST_F(MacPollTest, CommandThirtyRunsAStepAtOnce)
{
	addDevice(0x7f000001);
	poll.start();
	ASSERT_TRUE(agent.deliverAll());
	size_t before = agent.requests.size();
	zt::message reply = mappings->cmdUnknown({}, MAC_CMD_POLL);
	EXPECT_FALSE(zt::isError(reply));
	EXPECT_EQ(agent.requests.size(), before) << "within 60 s the refresher serves the device without traffic";
	clock.advance(61000);
	mappings->cmdUnknown({}, MAC_CMD_POLL);
	EXPECT_GT(agent.requests.size(), before);
}

}  // namespace
