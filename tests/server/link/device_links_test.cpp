// The devices' management links: they follow the talmor flag and the link
// settings, show their state in the device's fields, read the router's
// identity and packages once up, and choose the route through an agent.
#include "server/link/device_links.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/runner.h"
#include "tests/server/link/linked_routers.h"

namespace {

using wardex::test::FakeConnection;
using zt::message;
using Path = std::vector<uint32_t>;

// Runs DeviceLinks against a router played by the test, on a manual clock and a runner of its own.
// A test changes a Device, passes it to links.update and reads the effect in the device's fields
// and in the messages the fake connection kept. linkUp takes a device to the connected state by
// answering the open with id 5, so paths through that link begin with {2, 5}. Time moves only
// through clock.advance. The last tests check the free functions that judge a router's
// architecture and version.
class DeviceLinksTest : public ::testing::Test, public wardex::test::LinkedRouters {
protected:
	DeviceLinksTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~DeviceLinksTest() override
	{
		// links belongs to a base class, which is destroyed after clock and runner. Clearing it
		// here lets the links go while both still exist.
		links.clear();
		zt::setRunner(previous_);
	}

	Device& device(uint32_t id, const std::string& name, bool talmor = true)
	{
		// The map keeps its nodes in place, so the reference stays good when a test adds more
		// devices.
		Device& d = devices[id];
		d.id = id;
		d.name = name;
		d.talmor = talmor;
		d.addresses = {0x0200007f};
		d.agentID = 0;
		return d;
	}
	std::vector<message>& sent() { return connection->sent; }
	// Connects device at once and logs it in through connection id 5.
	void linkUp(Device& d)
	{
		// The true asks for a reconnect, which opens at once; with false a new device first waits
		// out a delay.
		links.update(d, true);
		message opened;
		opened.insert(zt::OBJ_ID, uint32_t(5));
		connection->answerLast(opened);
		// Answering the open made the link send one more message; an empty reply to that one
		// completes the login.
		routerAnswers(sent().back(), {});
	}
	// Gives the first message sent to path, or null. The pointer goes into the sent vector, so use
	// it before anything else is sent.
	const message* sentTo(const Path& path)
	{
		for (const message& m : sent())
			if (m.get<Path>(zt::SYS_TO) == path)
				return &m;
		return nullptr;
	}

	zt::ManualClock clock;
	zt::ThinRunner runner;

private:
	zt::ThinRunner* previous_;
};

TEST_F(DeviceLinksTest, ANewManagedRouterWaitsForItsFirstAttempt)
{
	Device& d = device(1, "r1");
	links.update(d, false);
	// 60 * 2 * 255 / 256 is 30600 / 256, which integer division makes 119 seconds; 255 is the
	// fixed randomValue of LinkedRouters.
	uint32_t delay = 60 * 2 * 255 / 256;
	EXPECT_EQ(d.talStatus, "not connected, next attempt at " + nextAttemptTime(delay));
	EXPECT_TRUE(sent().empty());
	// The clock counts milliseconds, the delay seconds. The attempt starts from within advance,
	// without a runner step.
	clock.advance(uint64_t(delay) * 1000);
	EXPECT_EQ(d.talStatus, "connecting");
	EXPECT_EQ(sent().size(), 1u);
}

TEST_F(DeviceLinksTest, AConnectionIntervalOfZeroCountsAsOneSecond)
{
	config.talConnInterval = 0;
	EXPECT_EQ(links.connInterval(), 1u);
	Device& d = device(1, "r1");
	links.update(d, true);
	connection->answerLast(zt::failedMsg("connect: Connection refused"));
	// The failure reaches the device's status only after a turn of the loop.
	runner.step(false);
	// With an interval of 1 the random part is 255 % 1, which is 0, so the next attempt is due at
	// once.
	EXPECT_EQ(d.talStatus, "connect: Connection refused, next attempt at " + nextAttemptTime(0 + 255 % 1));
	// Attempts made in this minute get no answer, so the device stays unconnected.
	clock.advance(60 * 1000);
	EXPECT_FALSE(d.talConnected);
}

TEST_F(DeviceLinksTest, OnlyTheLinkSettingsOrAReconnectTouchARunningLink)
{
	Device& d = device(1, "r1");
	linkUp(d);
	ASSERT_TRUE(d.talConnected);
	// The count is also the index of the next message, so sent()[before] below is the first one
	// the password change causes.
	size_t before = sent().size();
	d.name = "renamed";
	d.customField1 = "x";
	links.update(d, false);
	EXPECT_EQ(sent().size(), before);
	EXPECT_TRUE(d.talConnected);

	d.pwd = "changed";
	links.update(d, false);
	EXPECT_EQ(d.talStatus, "connecting");
	EXPECT_FALSE(d.talConnected);
	EXPECT_EQ(sent()[before].get<uint32_t>(zt::SYS_COMMAND), CONN_CMD_OPEN);
	EXPECT_EQ(sent()[before].get<std::string>(kOpenPassword), "changed");

	// Switching the flag off removes the link altogether: the status becomes empty instead of
	// naming a next attempt.
	d.talmor = false;
	links.update(d, false);
	EXPECT_EQ(d.talStatus, "");
	EXPECT_FALSE(d.talConnected);
	EXPECT_TRUE(links.linkedDevices().empty());
}

TEST_F(DeviceLinksTest, ALinkThatComesUpReadsTheRoutersIdentityAndPackages)
{
	Device& d = device(1, "r1");
	std::vector<uint32_t> observed;
	ref<LinkObserverRecord> observer = links.addLinkObserver([&](uint32_t id) { observed.push_back(id); });
	linkUp(d);
	EXPECT_EQ(links.linkedDevices(), (std::vector<uint32_t>{1}));
	EXPECT_EQ(observed, (std::vector<uint32_t>{1}));
	ASSERT_NE(links.channelOf(1), nullptr);

	// 2 and 5 lead through the open connection, 24 and 2 are the handler on the router itself.
	const message* identity = sentTo({2, 5, 24, 2});
	ASSERT_NE(identity, nullptr);
	message resources;
	resources.insert(22, "0.12.0 (test)");
	// There is no field 26 in this record, so the architecture comes from the processor name:
	// e300c3 gives powerpc.
	resources.insert(4, "e300c3");
	resources.insert(25, "RB-test");
	routerAnswers(*identity, resources);
	EXPECT_EQ(d.talVersion, "0.12.0 (test)");
	// "0.12.0 (test)" counts as the server's version 0.12.0, which is what makes this router
	// usable as an agent.
	EXPECT_TRUE(d.talAgent);
	EXPECT_EQ(d.talArch, "powerpc");
	EXPECT_EQ(d.talBoard, "RB-test");

	const message* listing = sentTo({2, 5, 24, 23});
	ASSERT_NE(listing, nullptr);
	// A router without the handler at 24, 23 is asked again at 21, and the packages are taken from
	// that answer.
	routerAnswers(*listing, zt::errorMsg(zt::ERR_NO_HANDLER, "no handler"));
	const message* older = sentTo({2, 5, 21});
	ASSERT_NE(older, nullptr);
	std::vector<message> items;
	// Field 6 decides what is shown: the packages with 0 and 0xffffffff are listed, wireless with
	// 3 is left out.
	for (auto [name, bundle] :
		std::vector<std::pair<std::string, uint32_t>>{{"talmor-ppc", 0}, {"wireless", 3}, {"extra", 0xffffffff}}) {
		message item;
		item.insert(1, name);
		item.insert(6, bundle);
		items.push_back(item);
	}
	message page;
	page.insert_vector(zt::OBJ_ITEMS, items);
	routerAnswers(*older, page);
	EXPECT_EQ(d.talPackages, "talmor-ppc, extra");

	// The link goes: the device is no longer linked, its agent flag goes.
	clock.advance(kKeepAliveMs * 2);
	// Nothing was answered during two keep-alive periods, so the link counts as lost.
	EXPECT_FALSE(d.talConnected);
	EXPECT_FALSE(d.talAgent);
	EXPECT_TRUE(links.linkedDevices().empty());
	// The observer gets the same id for up and down, so it has to look up which of the two
	// happened.
	EXPECT_EQ(observed, (std::vector<uint32_t>{1, 1}));
}

TEST_F(DeviceLinksTest, TheAgentLookUpSaysWhyARouteIsNotThere)
{
	Device& plain = device(2, "plain", false);
	Device& waiting = device(3, "waiting");
	// Set by hand, as device 3 never goes through links.update; the look-up quotes this text in
	// its failure.
	waiting.talStatus = "connecting";
	Device& other = device(4, "other");
	linkUp(other);
	// The link itself is up here; only the version 6.49 keeps device 4 from being an agent.
	routerAnswers(*sentTo({2, 5, 24, 2}), [] {
		message m;
		m.insert(22, "6.49");
		return m;
	}());
	(void)plain;

	const struct {
		uint32_t agent;
		std::string failure;
	} cases[] = {
		{9, "unknown agent (id 9)"},
		{2, "talmor connection not enabled on agent plain"},
		{3, "connection to agent waiting not ready (connecting)"},
		{4, "agent other talmor version not same as wardex servers (6.49)"},
	};
	for (const auto& c : cases) {
		AgentRoute route = links.findAgentRoute(c.agent);
		EXPECT_EQ(route.channel, nullptr);
		EXPECT_EQ(route.failure, c.failure);
	}
	// Both 0 and 0xffffffff mean no agent, and the route is then the server's own channel.
	for (uint32_t direct : {0u, 0xffffffffu})
		EXPECT_EQ(links.findAgentRoute(direct).channel, server.get());

	// The look-up goes by this flag: talVersion is still 6.49, yet the route is now given.
	other.talAgent = true;
	AgentRoute through = links.findAgentRoute(4);
	EXPECT_EQ(through.channel, links.channelOf(4));
	EXPECT_TRUE(through.agentLink);
}

TEST_F(DeviceLinksTest, ARouterAnswersOnlySendersWhoseMessagesWereForwardedToIt)
{
	Device& d = device(1, "r1");
	linkUp(d);
	std::vector<message> local;
	links.setLocalBus([&](uint32_t deviceId, message m) {
		EXPECT_EQ(deviceId, 1u);
		local.push_back(std::move(m));
	});
	message ask;
	ask.insert_vector(zt::SYS_TO, Path{24, 2});
	ask.insert_vector(zt::SYS_SOURCE, Path{0x10005});
	ask.insert(zt::SYS_COMMAND, zt::CMD_GET);
	ask.insert(zt::SYS_REQID, uint32_t(77));
	ask.insert(zt::SYS_WANTS_REPLY, true);
	ASSERT_TRUE(links.forward(1, ask));
	// A reference into sent, used until the true answer below; nothing may be sent in between.
	const message& out = sent().back();
	EXPECT_EQ(out.get<Path>(zt::SYS_TO), (Path{2, 5, 24, 2}));
	EXPECT_EQ(out.get<uint32_t>(zt::SYS_REQID), 77u) << "the sender's own id";

	// A message to a path nothing was forwarded from, then the answer.
	Path relay = out.get<Path>(zt::SYS_SOURCE);
	// Without its last element the return path no longer names the sender. Adding 103, 15 makes a
	// path that no forwarded message came from.
	relay.pop_back();
	// Request id and source are those of a true reply, so only SYS_TO can tell the two apart.
	message forged = FakeConnection::answer(out, {});
	forged.insert_vector(zt::SYS_TO, [&] {
		Path to = relay;
		to.insert(to.end(), {103, 15});
		return to;
	}());
	connection->deliver(forged);
	routerAnswers(out, [] {
		message m;
		m.insert(25, "board");
		return m;
	}());
	ASSERT_EQ(local.size(), 1u);
	EXPECT_EQ(local[0].get<Path>(zt::SYS_TO), (Path{0x10005}));
	EXPECT_EQ(local[0].get<uint32_t>(zt::SYS_REQID), 77u);
	// The fake answer carries PERM_ALL; it must be gone before the message reaches the local bus,
	// or a router could bring its own permissions.
	EXPECT_FALSE(local[0].has(zt::SYS_PERMISSIONS));

	EXPECT_FALSE(links.forward(2, ask)) << "no link, nothing sent";
}

// Field 26 is the architecture, field 4 the processor name that serves when the first gives
// nothing. Names are reduced to a family: x86_64 becomes x86.
TEST(RouterIdentityTest, ArchitectureFromTheResourceRecord)
{
	const struct {
		std::string arch, processor, expected;
	} cases[] = {
		{"mipsle", "MIPS 24Kc", "mipsle"},
		{"", "MIPS 74Kc", "mipsle"},
		{"", "e300c4", "powerpc"},
		{"", "Intel(R) Core", "x86"},
		{"x86_64", "", "x86"},
	};
	for (const auto& c : cases) {
		message record;
		record.insert(26, c.arch);
		record.insert(4, c.processor);
		EXPECT_EQ(routerArchitecture(record), c.expected) << c.arch << "/" << c.processor;
	}
}

// The server's version has to stand at the start and end there: " (stable)" may follow, but the
// further digit in 0.12.01 makes another version, and "7.0 0.12.0" has it in the wrong place.
TEST(RouterIdentityTest, OnlyTheServersOwnVersionServesAsAgent)
{
	EXPECT_TRUE(sameServerVersion("0.12.0", "0.12.0"));
	EXPECT_TRUE(sameServerVersion("0.12.0 (stable)", "0.12.0"));
	EXPECT_FALSE(sameServerVersion("0.12.01", "0.12.0"));
	EXPECT_FALSE(sameServerVersion("", "0.12.0"));
	EXPECT_FALSE(sameServerVersion("7.0 0.12.0", "0.12.0"));
}

}  // namespace
