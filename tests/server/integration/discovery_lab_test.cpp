// Discovery end to end, through ztc against courierd, talmord, the probe
// agent and wardex: a run over a lab subnet of network namespaces finds a
// router, an SNMP host and a host with only ping and NETBIOS, names each by
// the run's preference, types the router from its SNMP answers, places them
// with their networks and links, follows the router to its second subnet,
// and a second run adds nothing twice; the devices found stand on the map as
// drawn devices do (counted, followed, notified, removed with their
// elements). A range on the host's own network is that network with the
// host's mask; a range elsewhere takes its network from the devices found.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/convert/address_convertors.h"
#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "server/monitor/device_work.h"
#include "tests/probeagent/netbios_replies.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/hex.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDiscoverInfos = "103,11";
constexpr const char* kNetworks = "103,16";
constexpr const char* kLabScript = TEST_SOURCE_DIR "/server/integration/discovery_lab.sh";
constexpr const char* kNetbiosResponder = TEST_SOURCE_DIR "/probeagent/netbios_responder.py";
constexpr const char* kLabAllow = "127.0.0.0/8,10.77.0.0/16,10.76.0.0/19";

bool labAllowed()
{
	for (const char* tool : {"/usr/sbin/snmpd", "/usr/sbin/dnsmasq", "/usr/bin/nsenter"})
		if (::access(tool, X_OK) != 0)
			return false;
	return std::system("unshare -Urnm sh -c 'ip link add name a type veth peer name b && "
					   "unshare -n true && mount --bind /dev/null /etc/resolv.conf' >/dev/null 2>&1") == 0;
}

class DiscoveryLabTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		if (!labAllowed())
			GTEST_SKIP() << "cannot build the lab: snmpd, dnsmasq, nsenter and unshare -Urnm with veth pairs";
		MonitoringFixture::SetUp();
		if (HasFatalFailure())
			return;
		// The lab's daemons start beside talmord: the NETBIOS responder says when it listens.
		for (const char* ready : {"/lab/netbios.ready", "/lab/management.ready"})
			ASSERT_TRUE(eventually([&] { return std::filesystem::exists(root()(ready)); }, 60s, 50ms)) << ready;
		shortenSnmpProfiles();
	}
	// Every address a run examines is asked with each SNMP profile, and one
	// that does not answer SNMP keeps its examination waiting for the
	// profile's every try. The lab's agents are on the next link: a second
	// per try leaves room for a loaded machine, and two tries for a lost one.
	void shortenSnmpProfiles()
	{
		const uint32_t version = key(TypeIndex::SnmpProfile, "version");
		zt::message timing;
		timing.insert(key(TypeIndex::SnmpProfile, "tryCount"), uint32_t(2));
		timing.insert(key(TypeIndex::SnmpProfile, "tryTimeout"), uint32_t(1000));
		for (const zt::message& profile : all(kSnmpProfiles)) {
			if (profile.get<uint32_t>(version) != BADID) {
				ASSERT_EQ(set(kSnmpProfiles, profile.get<uint32_t>(zt::OBJ_ID), timing).status, 0);
			}
		}
	}
	Process* startTalmord() override
	{
		std::string dir = root()("/lab");
		std::filesystem::create_directories(dir);
		Reply nodeStatus;
		nodeStatus.entries = {unique(std::string("HOST3          \0", 16)),
			group(std::string("LAB            \0", 16))};
		lab = startProgram("/usr/bin/unshare",
			{"-Urnm", "/bin/sh", kLabScript, dir, TALMORD_BIN, kNetbiosResponder, hexText(nodeStatus.bytes())}, 24);
		return lab;
	}
	Process* startProbeAgent() override
	{
		return startProgram("/usr/bin/nsenter",
			{"-t", std::to_string(lab->pid()), "-U", "-n", "--preserve-credentials", PROBEAGENT_BIN, "--allow",
				kLabAllow},
			104);
	}

	// Command 32 on the map Local over the lab's first subnet; true once every run of it ended.
	bool discoverLab() { return discover("10.77.1.0", "10.77.1.15", 1, false); }
	// Command 32 on the map Local over first..last; true once every run of it ended.
	bool discover(const char* first, const char* last, uint32_t hops, bool layer2)
	{
		DiscoverInfo d;
		d.scanNetworks = {inet_addr(first), inet_addr(last)};
		d.hops = hops;
		// The networks behind the router are discovered beside the first one.
		d.maxSimultaneous = 4;
		d.namePreference = 0;  // DNS, SNMP, NETBIOS, address
		d.addNetworks = d.addLinks = true;
		d.addServiceLess = true;
		d.layer2 = layer2;
		// A probe that is up by chance would make the types depend on luck.
		d.probeIDs = {probeId("rnd 50:50")};
		zt::message fields;
		d.save(fields, MASK_CLIENT);
		fields.insert(zt::OBJ_ID, idNamed(kNetMaps, "Local"));
		ZtcResult r = ztc({kNetMaps, "--cmd", "32", zt::toJson(fields)});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
		return eventually([&] { return runsEnded(); }, 240s, 1s);
	}
	// Every run of the map ended and shows it: 100 % and what it found.
	bool runsEnded()
	{
		for (const zt::message& run : all(kDiscoverInfos))
			if (run.get<bool>(key(TypeIndex::DiscoverInfo, "scanning")) ||
				run.get<uint32_t>(key(TypeIndex::DiscoverInfo, "scanProgress")) != 100 ||
				run.get<std::string>(key(TypeIndex::DiscoverInfo, "scanString")).rfind("found ", 0) != 0)
				return false;
		return true;
	}
	std::map<std::string, zt::message> devicesByName()
	{
		std::map<std::string, zt::message> out;
		for (const zt::message& device : all(kDevices))
			out[device.get<std::string>(zt::OBJ_NAME)] = device;
		return out;
	}
	std::set<std::string> subnets()
	{
		std::set<std::string> out;
		for (const zt::message& network : all(kNetworks)) {
			auto words = network.get<std::vector<zt::Be32>>(key(TypeIndex::Network, "subnets"));
			for (size_t i = 0; i + 1 < words.size(); i += 2)
				out.insert(networkToText(IpRange{words[i].value, words[i + 1].value}));
		}
		return out;
	}

	uint32_t mapField(uint32_t map, const char* field)
	{
		return get(kNetMaps, map).get<uint32_t>(key(TypeIndex::NetworkMap, field));
	}
	std::vector<uint32_t> deviceList(const zt::message& device, const char* field)
	{
		return device.get<std::vector<uint32_t>>(key(TypeIndex::Device, field));
	}
	// The host's (address, mask) pairs as the server took them from talmord.
	std::vector<uint32_t> localAddresses()
	{
		std::vector<uint32_t> out;
		for (const zt::message& config : all(kConfig))
			for (zt::Be32 word : config.get<std::vector<zt::Be32>>(key(TypeIndex::ServerConfiguration, "localAddrs")))
				out.push_back(word.value);
		return out;
	}

	Process* lab = nullptr;
};

TEST_F(DiscoveryLabTest, RunFindsNamesTypesAndPlacesTheLabAndASecondRunAddsNothingTwice)
{
	ASSERT_TRUE(discoverLab()) << "the runs did not end";
	std::map<std::string, zt::message> devices = devicesByName();
	for (const char* name : {"router.lab", "host2-snmp", "HOST3", "10.77.2.2"})
		EXPECT_EQ(devices.count(name), 1u) << name << " among " << devices.size() << " devices";
	ASSERT_EQ(devices.count("router.lab"), 1u);
	const zt::message& router = devices["router.lab"];
	uint32_t routerId = router.get<uint32_t>(zt::OBJ_ID);
	std::map<uint32_t, std::string> probeNames;
	for (const zt::message& probe : all(kProbes))
		probeNames[probe.get<uint32_t>(zt::OBJ_ID)] = probe.get<std::string>(zt::OBJ_NAME);
	std::string routerServices;
	for (const zt::message& service : all(kServices))
		if (service.get<uint32_t>(key(TypeIndex::Service, "deviceID")) == routerId)
			routerServices += probeNames[service.get<uint32_t>(key(TypeIndex::Service, "probeID"))] + "; ";
	EXPECT_FALSE(routerServices.empty());
	EXPECT_EQ(router.get<uint32_t>(key(TypeIndex::Device, "typeID")), idNamed(kDeviceTypes, "Router"))
		<< routerServices;
	EXPECT_TRUE(devices["host2-snmp"].get<bool>(key(TypeIndex::Device, "talmor"))) << "its management port answered";
	std::set<std::string> found = subnets();
	EXPECT_EQ(found.count("10.77.1.0/28"), 1u);
	EXPECT_EQ(found.count("10.77.2.0/28"), 1u) << "the subnet behind the router";
	size_t links = all(kLinks).size();
	EXPECT_GE(links, 4u);

	// Each device found stands on the map through its one element, and the map counts them all.
	uint32_t local = idNamed(kNetMaps, "Local");
	std::map<uint32_t, uint32_t> elementOfDevice;
	for (const auto& [name, device] : devices) {
		EXPECT_EQ(deviceList(device, "netMapIDs"), std::vector<uint32_t>{local}) << name;
		std::vector<uint32_t> drawnBy = deviceList(device, "netMapElementIDs");
		EXPECT_EQ(drawnBy.size(), 1u) << name;
		if (drawnBy.size() != 1)
			continue;
		zt::message element = get(kElements, drawnBy[0]);
		EXPECT_EQ(element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "itemID"), BADID),
			device.get<uint32_t>(zt::OBJ_ID))
			<< name << " is drawn by element " << drawnBy[0];
		elementOfDevice[device.get<uint32_t>(zt::OBJ_ID)] = drawnBy[0];
	}
	EXPECT_EQ(mapField(local, "devicesCount"), devices.size());

	size_t deviceCount = devices.size(), networkCount = all(kNetworks).size(), elementCount = all(kElements).size();
	ASSERT_TRUE(discoverLab()) << "the second runs did not end";
	EXPECT_EQ(all(kDevices).size(), deviceCount);
	EXPECT_EQ(all(kNetworks).size(), networkCount);
	EXPECT_EQ(all(kLinks).size(), links);
	EXPECT_EQ(all(kElements).size(), elementCount);
	EXPECT_EQ(mapField(local, "devicesCount"), deviceCount);

	// The runs' services go (their probe answers at random); then HOST3 gets
	// one on a port it does not serve, which fails at every probe.
	for (const zt::message& service : all(kServices))
		EXPECT_EQ(command(kServices, service.get<uint32_t>(zt::OBJ_ID), zt::CMD_REMOVEOBJ).status, 0);
	ASSERT_TRUE(eventually([&] { return mapField(local, "devicesUnknown") == deviceCount; }, 20s, 200ms));
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_UNKNOWN));
	uint32_t host3 = devices["HOST3"].get<uint32_t>(zt::OBJ_ID);
	Service closed;
	closed.deviceID = host3;
	closed.probeID = probeId("ssh");
	closed.probeInterval = 1;
	closed.probeDownCount = 2;  // unstable, then down: a change the notification's status list holds
	closed.notifyUse = true;
	closed.notifyIDs = {idNamed(kNotifications, "log to events")};
	uint32_t service = added(kServices, closed);
	EXPECT_TRUE(waitService(
		service, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_DOWN; }, 40s));
	EXPECT_TRUE(eventually([&] { return mapField(local, "devicesDown") == 1; }, 20s, 200ms));
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_DOWN));
	EXPECT_TRUE(eventually([&] { return wardex->log().find("Service ssh on HOST3 is now down") != std::string::npos; },
		20s, 200ms))
		<< "the notification of a device on a map runs";

	// Removing the elements removes their devices and the devices' services.
	for (const auto& [device, element] : elementOfDevice)
		EXPECT_EQ(command(kElements, element, zt::CMD_REMOVEOBJ).status, 0);
	EXPECT_TRUE(all(kDevices).empty()) << all(kDevices).size() << " devices stay";
	EXPECT_FALSE(get(kServices, service).has(zt::OBJ_ID));
	EXPECT_EQ(mapField(local, "devicesCount"), 0u);
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_UNKNOWN));
}

TEST_F(DiscoveryLabTest, ARangeOnTheHostsOwnNetworkIsThatNetworkWithItsMaskAndARangeElsewhereIsNot)
{
	// talmord lists lo and lab0; the server keeps each address with its mask.
	std::vector<uint32_t> lab0 = {inet_addr("10.76.0.1"), inet_addr("255.255.224.0")};
	EXPECT_TRUE(eventually(
		[&] {
			std::vector<uint32_t> pairs = localAddresses();
			for (size_t i = 0; i + 1 < pairs.size(); i += 2)
				if (pairs[i] == lab0[0] && pairs[i + 1] == lab0[1])
					return true;
			return false;
		},
		10s, 200ms))
		<< localAddresses().size() << " words";

	ASSERT_TRUE(discover("10.76.0.0", "10.76.0.15", 0, true)) << "the run did not end";
	EXPECT_EQ(subnets(), std::set<std::string>{"10.76.0.0/19"});

	// Above the host's own network: the router's answer gives the network.
	ASSERT_TRUE(discover("10.77.1.0", "10.77.1.15", 0, true)) << "the run did not end";
	EXPECT_EQ(subnets(), (std::set<std::string>{"10.76.0.0/19", "10.77.1.0/28"}));
}

}  // namespace
}  // namespace wardex::test
