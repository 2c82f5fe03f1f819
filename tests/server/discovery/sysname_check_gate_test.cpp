// Discovery's sysName check of an address leaves through the server's SNMP
// sender like every other SNMP request: while the sender's slots are taken
// it waits its turn there instead of going past them to a client that would
// refuse it (and the address would be taken for one without SNMP).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "base/schema/snmp_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "platform/wire/talmord_wire.h"
#include "server/discovery/node_questions.h"
#include "server/link/request_channel.h"
#include "server/monitor/monitor_hooks.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;

constexpr uint32_t kProfile = 7;

TEST(SysNameCheckGateTest, TheCheckWaitsItsTurnInTheSnmpSender)
{
	zt::ManualClock clock;
	zt::setClock(&clock);
	zt::ThinRunner runner;
	zt::ThinRunner* previous = zt::getRunner();
	zt::setRunner(&runner);
	{
		ref<FakeConnection> connection = new FakeConnection;
		ref<RequestChannel> channel = new RequestChannel(connection);
		ChannelSnmpSender sender(*channel);
		MonitorServerParts parts;
		parts.requests = [&] { return channel.get(); };
		parts.snmpSender = [&]() -> SnmpSender* { return &sender; };
		ServerMonitorHooks hooks(parts);

		std::vector<ref<RefObject>> others;
		for (size_t i = 0; i < ChannelSnmpSender::kInFlight; ++i)
			others.push_back(sender.send(
				zt::message{}, [](const zt::message&) {}, 3000));
		std::vector<std::pair<std::string, uint32_t>> heard;
		ref<ProfileTrial> trial(new ProfileTrial(hooks, [&](const zt::message& reply, uint32_t profileId) {
			auto varbinds = reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
			heard.emplace_back(varbinds.empty() ? "" : varbinds.front().get<std::string>(talmord::kVarText), profileId);
		}));
		SnmpProfile profile;
		profile.id = kProfile;
		trial->ask(profile, sysNameRequest(0, htonl(0x7f000001), profile));
		EXPECT_EQ(connection->sent.size(), ChannelSnmpSender::kInFlight) << "the check went past the sender";
		EXPECT_EQ(sender.waiting(), 1u);

		// One out answered: the check goes, and its answer names the address.
		connection->deliver(FakeConnection::answer(connection->sent.front(), zt::message{}));
		ASSERT_EQ(connection->sent.size(), ChannelSnmpSender::kInFlight + 1);
		const zt::message& check = connection->sent.back();
		EXPECT_EQ(check.get<zt::Be32>(talmord::kSnmpAddress).value, htonl(0x7f000001));
		zt::message varbind;
		varbind.insert(talmord::kVarText, std::string("r1"));
		zt::message reply;
		reply.insert_vector(talmord::kSnmpVarbinds, std::vector<zt::message>{varbind});
		connection->deliver(FakeConnection::answer(check, reply));
		EXPECT_EQ(heard, (std::vector<std::pair<std::string, uint32_t>>{{"r1", kProfile}}));
	}
	zt::setRunner(previous);
}

}  // namespace
