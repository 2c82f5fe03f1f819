// A device's DNS look-up job: what it asks, what a changed answer changes,
// and that it keeps its period when it has nothing to ask.
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Adds a device with a look-up mode, then answers the request held by the hooks and checks the
// device's names or addresses. In these tests mode 2 asks for the addresses of a name and mode 1
// for the names of an address. The first request goes out as soon as the device is added, without
// moving the clock.
class LookupTest : public MonitorTest {
protected:
	uint32_t addLookingDevice(uint32_t mode, std::vector<std::string> names, const char* address)
	{
		Device d;
		d.name = "looked up";
		d.lookup = mode;
		d.lookupInterval = 1;  // minutes
		d.dnsNames = std::move(names);
		if (address)
			d.addresses = {inet_addr(address)};
		return added(kDevices, d);
	}
};

TEST_F(LookupTest, NameToAddressTakesTheAnswersAddresses)
{
	uint32_t dev = addLookingDevice(2, {"host.test"}, nullptr);
	ASSERT_EQ(hooks.requests.size(), 1u);
	const zt::message& asked = hooks.requests[0].msg;
	EXPECT_EQ(asked.get<std::vector<uint32_t>>(zt::SYS_TO), std::vector<uint32_t>{14});
	EXPECT_EQ(asked.get<uint32_t>(zt::SYS_COMMAND), 3u);
	EXPECT_EQ(asked.get<std::string>(probebus::kResolveName), "host.test");
	zt::message answer;
	// inet_addr() already gives network byte order, so the values are wrapped as they are and
	// compared unchanged below.
	answer.insert_vector(probebus::kResolvedAddresses,
		std::vector<zt::Be32>{zt::Be32{inet_addr("127.0.0.7")}, zt::Be32{inet_addr("127.0.0.8")}});
	hooks.answerAll(answer);
	EXPECT_EQ(device(dev)->addresses, (std::vector<uint32_t>{inet_addr("127.0.0.7"), inet_addr("127.0.0.8")}));
	// One interval of 1 minute. answerAll() emptied the list, so the open request is a new one.
	clock.advance(60000);
	EXPECT_EQ(hooks.open(), 1u) << "a step every interval";
}

TEST_F(LookupTest, AddressToNameIgnoresTheOrderOfTheNames)
{
	uint32_t dev = addLookingDevice(1, {"b.test", "a.test"}, "127.0.0.9");
	ASSERT_EQ(hooks.requests.size(), 1u);
	EXPECT_EQ(hooks.requests[0].msg.get<uint32_t>(zt::SYS_COMMAND), 4u);
	zt::message same;
	same.insert_vector(5, std::vector<std::string>{"a.test", "b.test"});
	hooks.answerAll(same);
	// The same names in another order are no change, so the device keeps its own order.
	EXPECT_EQ(device(dev)->dnsNames, (std::vector<std::string>{"b.test", "a.test"}));
}

TEST_F(LookupTest, NothingToAskSendsNothingButKeepsThePeriod)
{
	uint32_t dev = addLookingDevice(2, {}, nullptr);
	EXPECT_TRUE(hooks.requests.empty());
	ASSERT_NE(device(dev)->occasionalIfAny(), nullptr);
	// The timer must run on, or names added later would have no step to ask for them.
	EXPECT_TRUE(device(dev)->occasionalIfAny()->lookupTimer.isActive());
}

TEST_F(LookupTest, AnErrorChangesNothing)
{
	uint32_t dev = addLookingDevice(2, {"host.test"}, "127.0.0.9");
	hooks.answerAll(zt::failedMsg("no such name"));
	EXPECT_EQ(device(dev)->addresses, std::vector<uint32_t>{inet_addr("127.0.0.9")});
}

}  // namespace
}  // namespace monitortest
