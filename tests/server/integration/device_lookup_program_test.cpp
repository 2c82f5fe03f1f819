// A device's DNS look-up on the running suite: wardex asks talmord's
// resolver, which asks the system's DNS server. talmord runs in network and
// mount namespaces of the test's own, where that server is a dnsmasq on
// 127.0.0.1 port 53 and the resolver configuration names it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/kitbag/address.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kAddressToName = 1, kNameToAddress = 2;  // a device's lookup setting

// The namespaces' own DNS server, answering printer.test with 127.0.0.9 (and back).
const std::string kOwnDnsServer =
	"ip link set lo up && mount --bind \"$0/etc/resolv.conf\" /etc/resolv.conf && "
	"{ /usr/sbin/dnsmasq --no-daemon --conf-file=/dev/null --port=53 --listen-address=127.0.0.1 --bind-interfaces "
	"--no-resolv --no-hosts --host-record=printer.test,127.0.0.9 --pid-file= --user=root "
	"> \"$0/log/dnsmasq.log\" 2>&1 & } && until getent hosts printer.test > /dev/null; do sleep 0.1; done";

bool mountNamespacesAllowed()
{
	return std::system("unshare -Urnm --pid --fork --kill-child /bin/sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
}

class DeviceLookupTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		if (!mountNamespacesAllowed())
			GTEST_SKIP() << "cannot make user, network, mount and pid namespaces (unshare -Urnm --pid)";
		if (::access("/usr/sbin/dnsmasq", X_OK) != 0)
			GTEST_SKIP() << "dnsmasq is not installed";
		MonitoringFixture::SetUp();
	}
	Process* startTalmord() override
	{
		if (!root().writeFile("/etc/resolv.conf", "nameserver 127.0.0.1\n"))
			return nullptr;
		return startProgram("/usr/bin/unshare",
			{"-Urnm", "--pid", "--fork", "--kill-child", "/bin/sh", "-c", kOwnDnsServer + " && exec " TALMORD_BIN,
				root().path()},
			24);
	}
	std::vector<std::string> addresses(uint32_t device)
	{
		std::vector<std::string> out;
		for (const zt::Be32& a : get(kDevices, device).get<std::vector<zt::Be32>>(key(TypeIndex::Device, "addresses")))
			out.push_back(zt::IPv4::fromBe32(a.value).toString());
		return out;
	}
	std::vector<std::string> names(uint32_t device)
	{
		return get(kDevices, device).get<std::vector<std::string>>(key(TypeIndex::Device, "dnsNames"));
	}
};

TEST_F(DeviceLookupTest, ANameGivesTheAddressesAndAnAddressItsNames)
{
	Device byName;
	byName.name = "by name";
	byName.dnsNames = {"printer.test"};
	byName.lookup = kNameToAddress;
	uint32_t named = added(kDevices, byName);
	Device byAddress;
	byAddress.name = "by address";
	byAddress.addresses = {inet_addr("127.0.0.9")};
	byAddress.lookup = kAddressToName;
	uint32_t addressed = added(kDevices, byAddress);

	EXPECT_TRUE(eventually([&] { return addresses(named) == std::vector<std::string>{"127.0.0.9"}; }, 20s, 200ms))
		<< ::testing::PrintToString(addresses(named)) << wardex->report();
	EXPECT_TRUE(eventually([&] { return names(addressed) == std::vector<std::string>{"printer.test"}; }, 20s, 200ms))
		<< ::testing::PrintToString(names(addressed));
}

}  // namespace
}  // namespace wardex::test
