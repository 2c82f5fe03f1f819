// What probeagent holds for its requesters, through the real program: a user
// of its own ("nobody", with the probe bits) sends probes to a listener that
// never answers until the agent refuses them, in count and in bytes, while
// root's probe still runs; once that user's requesters leave, the memory
// goes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/courier/errors.h"
#include "platform/wire/probe_agent_wire.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/probeagent/probe_requests.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/waiting.h"

namespace {

using namespace probeagent;
using namespace probeagent::test;
using namespace wardex::test;

// Half of each is a user's, and a requester's.
constexpr uint32_t kMaxProbes = 200;
constexpr uint32_t kMaxMib = 16;
constexpr uint64_t kShareBytes = uint64_t(kMaxMib) << 20 >> 1;
// Room for what the program holds beside its probes' account.
constexpr long kMarginKb = 6 * 1024;

class InFlightBudgetTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		// Read at every connect: root keeps every bit, nobody may probe.
		ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0x600\n"));
		agent = startProgram(PROBEAGENT_BIN,
			{"--allow", "127.0.0.0/8", "--max-probes", std::to_string(kMaxProbes), "--max-probe-mib",
				std::to_string(kMaxMib)},
			SERVICE_PROBE_AGENT);
		ASSERT_NE(agent, nullptr);
	}

	std::unique_ptr<BusPeer> nobody()
	{
		auto peer = courierd::testing::connectAsNobody(socketPath());
		if (!peer || !peer->hello())
			return nullptr;
		return peer;
	}

	// A probe that waits a minute on the silent listener, each of its three
	// stages sending sendBytes.
	zt::message waitingProbe(uint32_t id, size_t sendBytes) const
	{
		Script script;
		std::string text(sendBytes, 'x');
		for (int i = 0; i < (sendBytes ? 3 : 1); i++)
			script.stage(text, "^never");
		zt::message m = probeRequest(silent.port(), script, 60000);
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVICE_PROBE_AGENT});
		m.insert(zt::SYS_COMMAND, AGENT_CMD_TCP);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, id);
		return m;
	}

	// Sends count waiting probes; the number refused and the first refusal's
	// text once every refusal came (only refusals answer).
	std::pair<uint32_t, std::string> flood(BusPeer& peer, uint32_t count, size_t sendBytes, uint32_t expectRefused)
	{
		for (uint32_t i = 1; i <= count; i++)
			if (!peer.send(waitingProbe(i, sendBytes)))
				return {0, "send failed: " + peer.error()};
		uint32_t refused = 0;
		std::string first;
		while (refused < expectRefused) {
			auto reply = peer.receive(std::chrono::seconds(20));
			if (!reply)
				break;
			if (first.empty())
				first = zt::getErrorText(*reply);
			refused++;
		}
		return {refused, first};
	}

	// Root's probe of a live service answers as it should.
	void rootIsServed()
	{
		auto root = connectClient();
		ASSERT_NE(root, nullptr);
		auto reply = root->call({SERVICE_PROBE_AGENT}, AGENT_CMD_TCP,
			probeRequest(live.port(), Script().receivingFirst().stage("", "^220")), std::chrono::seconds(10));
		ASSERT_TRUE(reply) << root->error();
		EXPECT_EQ(zt::getErrorText(*reply), "");
		EXPECT_TRUE(reply->get<bool>(AGENT_RECEIVED));
	}

	SilentListener silent;
	TcpResponder live{TcpScript().greet("220 ready\r\n")};
	Process* agent = nullptr;
};

TEST_F(InFlightBudgetTest, AUsersProbesAreRefusedPastTheirShareAndGoWhenItLeaves)
{
	rootIsServed();
	long startKb = agent->residentKb();

	// In count: one requester's share, then its user's.
	auto first = nobody();
	ASSERT_NE(first, nullptr);
	auto [refused, why] = flood(*first, kMaxProbes, 0, kMaxProbes / 2);
	EXPECT_EQ(refused, kMaxProbes / 2);
	EXPECT_EQ(why, "too many probes in flight (at most " + std::to_string(kMaxProbes / 2) + " a requester)");
	auto second = nobody();
	ASSERT_NE(second, nullptr);
	std::tie(refused, why) = flood(*second, 1, 0, 1);
	EXPECT_EQ(why, "too many probes in flight (at most " + std::to_string(kMaxProbes / 2) + " a user)");
	rootIsServed();

	// The first requester leaves: its probes end, and the second's then run.
	first.reset();
	ASSERT_TRUE(eventually(
		[&] {
			auto reply = second->call({SERVICE_PROBE_AGENT}, AGENT_CMD_TCP,
				probeRequest(silent.port(), Script().connectingOnly().stage("", "^never"), 1));
			return reply && zt::getErrorText(*reply) == "timeout";
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)));

	// In bytes: probes of three 64 KiB texts, many more than the share holds.
	const uint32_t kLarge = 150;
	const size_t kTextBytes = kMaxSendBytes;
	uint32_t fitting = uint32_t(kShareBytes / (3 * kTextBytes));
	std::tie(refused, why) = flood(*second, kLarge, kTextBytes, kLarge - fitting);
	EXPECT_EQ(refused, kLarge - fitting);
	EXPECT_EQ(why, "too many probes in flight (at most " + std::to_string(kShareBytes) + " bytes a requester)");
	long heldKb = agent->residentKb();
	EXPECT_LE(heldKb, startKb + long(kShareBytes >> 10) + kMarginKb) << "from " << startKb << " KiB";
	rootIsServed();

	// The requester leaves: what its probes held goes back.
	second.reset();
	long nowKb = heldKb;
	EXPECT_TRUE(eventually(
		[&] {
			nowKb = agent->residentKb();
			return nowKb <= startKb + 4 * 1024;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< "from " << startKb << " KiB to " << heldKb << " KiB, then " << nowKb << " KiB";
	rootIsServed();
}

}  // namespace
