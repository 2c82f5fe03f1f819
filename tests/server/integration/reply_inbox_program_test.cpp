// The running wardex's reply inbox (handler 7) as any client on the bus can
// reach it: answers nobody asked for, requests, notifications and messages
// for listeners that do not exist change nothing and stop nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/courier/keys.h"
#include "server/link/srv_connection.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using zt::message;

message toInbox(const zt::Path& below, uint32_t command)
{
	message m;
	zt::Path to{103, HANDLER_REPLIES};
	to.insert(to.end(), below.begin(), below.end());
	m.insert_vector(zt::SYS_TO, to);
	m.insert(zt::SYS_COMMAND, command);
	return m;
}

class ReplyInboxProgram : public WardexFixture {};

TEST_F(ReplyInboxProgram, UnaskedMessagesToTheInboxChangeNothing)
{
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << wardex->report();
	uint32_t before = addGroup("before");
	ASSERT_NE(before, zt::BADID);

	auto stranger = connectClient();
	ASSERT_TRUE(stranger);
	std::vector<message> unasked;
	for (uint32_t id : {0u, 1u, 2u, 0xfffffffeu, 0xffffffffu}) {
		message reply = toInbox({}, zt::CMD_GETALL);
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, id);
		unasked.push_back(reply);
	}
	for (const zt::Path& below : {zt::Path{}, zt::Path{1001}, zt::Path{1001, 5}, zt::Path(100, 0xffffffff)}) {
		message request = toInbox(below, zt::CMD_SETOBJ);
		request.insert(zt::SYS_WANTS_REPLY, true);
		request.insert(zt::SYS_REQID, 9u);
		unasked.push_back(request);
		unasked.push_back(toInbox(below, zt::CMD_NOTIFY));
	}
	for (const message& m : unasked)
		ASSERT_TRUE(stranger->send(m));

	// One sender's messages arrive in order: this answer comes after the
	// server has taken everything above.
	auto count = stranger->call({103, 49}, zt::CMD_COUNT);
	ASSERT_TRUE(count) << stranger->error() << wardex->report();
	EXPECT_FALSE(count->has(zt::SYS_ERROR)) << count->dump2();
	EXPECT_EQ(groupName(before), "before");
	EXPECT_NE(addGroup("after"), zt::BADID);
	EXPECT_TRUE(wardex->running()) << wardex->report();
}

}  // namespace
}  // namespace wardex::test
