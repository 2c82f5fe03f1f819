// Requests answered where they lie in the frame the broker sent, against the
// same frames parsed and handled as messages: every frame, well-formed or not,
// must give the same answer (or the same silence) both ways.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/flat_view.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/probe_agent.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/probeagent/probe_requests.h"
#include "tests/support/recording_looper.h"
#include "tests/support/waiting.h"

namespace {

using namespace probeagent;
using namespace probeagent::test;
using namespace wardex::test;
using zt::message;

using CapturingAgent = RecordingLooperOf<ProbeAgent>;

// A frame case: how the request's message is changed, or how its flattened
// bytes are (for what no message can hold).
struct FrameCase {
	const char* what;
	std::function<void(message&)> change = {};
	std::function<void(std::string&)> spoil = {};
};

// A UDP probe to port, as the broker delivers it to the agent.
message udpRequest(uint16_t port)
{
	message m = probeRequest(port, Script().stage("ping", "^ping"), 200);
	m.insert(zt::SYS_COMMAND, AGENT_CMD_UDP);
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, 41u);
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001, 7});
	m.insert(zt::SYS_PERMISSIONS, 0xffffffffu);
	m.insert(zt::SYS_USER, std::string("monitor"));
	return m;
}

// Sets the bool byte of the field of key in the flattened request.
std::function<void(std::string&)> boolByte(uint32_t key, char value)
{
	return [key, value](std::string& flat) {
		zt::FlatView view;
		ASSERT_EQ(view.open(flat), zt::ParseError::None);
		const zt::FlatView::Field* field = view.find(key);
		ASSERT_TRUE(field && field->kind == zt::FieldKind::Bool);
		flat[size_t(field->flat.data() - flat.data()) + 5] = value;
	};
}

// What an agent sent, each reply without its elapsed time (which differs
// from run to run), in the order sent.
std::vector<message> answers(const CapturingAgent& agent)
{
	std::vector<message> out = agent.sent;
	for (message& m : out)
		m.remove(AGENT_ELAPSED);
	return out;
}

class FrameAnswerTest : public ::testing::Test {
protected:
	FrameAnswerTest()
	{
		for (auto* agent : {&parsed, &inPlace})
			EXPECT_TRUE(agent->startUdpService());
	}

	// Hands the frame to one agent parsed (as a looper that reads every frame
	// into a message does), to the other as it lies, and serves both until
	// their probes are over.
	void deliver(const std::string& frame)
	{
		message m;
		if (m.parse(frame) == zt::ParseError::None)
			parsed.dispatch(m);
		inPlace.dispatchFrame(frame);
		ASSERT_TRUE(serveUntil(parsed, [&] {
			inPlace.step(false);
			return parsed.requestCount() == 0 && inPlace.requestCount() == 0;
		}));
	}

	CapturingAgent parsed;
	CapturingAgent inPlace;
};

TEST_F(FrameAnswerTest, EveryFrameGetsTheAnswerItsParsedMessageGets)
{
	UdpResponder echo([](const std::string& d) { return std::optional<std::string>(d); });
	const std::vector<FrameCase> cases = {
		{"well-formed"},
		{"no address", [](message& m) { m.remove(AGENT_ADDRESS); }},
		{"address of another kind", [](message& m) { m.insert(AGENT_ADDRESS, 0x7f000001u); }},
		{"no port", [](message& m) { m.remove(AGENT_PORT); }},
		{"port of another kind", [](message& m) { m.insert(AGENT_PORT, std::string("7")); }},
		{"port out of range", [](message& m) { m.insert(AGENT_PORT, 70000u); }},
		{"no send text", [](message& m) { m.remove(AGENT_SEND1); }},
		{"send text of another kind", [](message& m) { m.insert(AGENT_SEND1, 7u); }},
		{"send text as raw bytes", [](message& m) { m.insert(AGENT_SEND1, zt::Raw{"ping"}); }},
		{"send text above the limit", [](message& m) { m.insert(AGENT_SEND1, std::string(kMaxSendBytes + 1, 'x')); }},
		{"no pattern", [](message& m) { m.remove(AGENT_EXPECT1); }},
		{"pattern of another kind", [](message& m) { m.insert(AGENT_EXPECT1, true); }},
		{"bad pattern", [](message& m) { m.insert(AGENT_EXPECT1, std::string("(a")); }},
		{"no time-out", [](message& m) { m.remove(AGENT_TIMEOUT); }},
		{"time-out of another kind", [](message& m) { m.insert(AGENT_TIMEOUT, true); }},
		{"no command", [](message& m) { m.remove(zt::SYS_COMMAND); }},
		{"command of another kind", [](message& m) { m.insert(zt::SYS_COMMAND, std::string("2")); }},
		{"unknown command", [](message& m) { m.insert(zt::SYS_COMMAND, 99u); }},
		{"a datagram to send", [](message& m) { m.insert(zt::SYS_COMMAND, AGENT_CMD_UDP_SEND); }},
		{"a notification", [](message& m) { m.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY); }},
		{"no reply wanted", [](message& m) { m.remove(zt::SYS_WANTS_REPLY); }},
		{"reply wanted of another kind", [](message& m) { m.insert(zt::SYS_WANTS_REPLY, 1u); }},
		{"no request id", [](message& m) { m.remove(zt::SYS_REQID); }},
		{"no source", [](message& m) { m.remove(zt::SYS_SOURCE); }},
		{"source of another kind", [](message& m) { m.insert(zt::SYS_SOURCE, 0x10001u); }},
		{"through a served number", [](message& m) { m.insert(zt::BUS_VIA, 104u); }},
		{"without the permission bits", [](message& m) { m.insert(zt::SYS_PERMISSIONS, zt::PERM_READ); }},
		{"permission bits of another kind", [](message& m) { m.insert(zt::SYS_PERMISSIONS, std::string("x")); }},
		{"for a path below the agent", [](message& m) { m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{5}); }},
		{"an empty path", [](message& m) { m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{}); }},
		{"path of another kind", [](message& m) { m.insert(zt::SYS_TO, 5u); }},
		{"a reply instead of a request", [](message& m) { m.insert(zt::SYS_IS_REPLY, true); }},
		{"truncated", {}, [](std::string& flat) { flat.resize(flat.size() / 2); }},
		{"one byte short", {}, [](std::string& flat) { flat.pop_back(); }},
		{"a byte too many", {}, [](std::string& flat) { flat.push_back('\0'); }},
		{"empty", {}, [](std::string& flat) { flat.clear(); }},
		{"a bool neither true nor false", {}, boolByte(zt::SYS_WANTS_REPLY, 2)},
	};
	for (const FrameCase& c : cases) {
		SCOPED_TRACE(c.what);
		message m = udpRequest(echo.port());
		if (c.change)
			c.change(m);
		std::string frame = m.flatten();
		if (c.spoil)
			c.spoil(frame);
		size_t before = parsed.sent.size();
		deliver(frame);
		ASSERT_LE(parsed.sent.size(), before + 1);
		EXPECT_EQ(answers(inPlace), answers(parsed))
			<< (parsed.sent.size() > before ? parsed.sent.back().dump2() : "no answer");
	}
	// The table reached both roads: answers, refusals and silences.
	ASSERT_FALSE(parsed.sent.empty());
	EXPECT_FALSE(zt::isError(parsed.sent.front())) << parsed.sent.front().dump2();
}

}  // namespace
