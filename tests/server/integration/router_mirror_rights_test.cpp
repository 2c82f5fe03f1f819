// The registries of mirrored router handlers, [103, 79, path] and [103, 80,
// path], serve only management peers (bit 0x400 or 0x80000000). Any other
// sender, whatever it asks, hears "not permitted" at once, as from every
// other path, and a flood of such requests leaves the server holding what it
// held.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

class RouterMirrorRightsTest : public RunningWardexFixture {
protected:
	long residentKb() { return wardex->residentKb(); }

	// Sends count requests to the registry at number, each to a path of its
	// own below it, in batches; the number of replies that said "not
	// permitted".
	uint32_t refusedFlood(BusPeer& client, uint32_t number, uint32_t first, uint32_t count)
	{
		constexpr uint32_t kBatch = 500;
		uint32_t refused = 0;
		for (uint32_t sent = 0; sent < count;) {
			uint32_t batch = std::min(kBatch, count - sent);
			for (uint32_t i = 0; i < batch; i++) {
				zt::message request;
				request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, number, 20, first + sent + i});
				request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
				request.insert(zt::SYS_WANTS_REPLY, true);
				request.insert(zt::SYS_REQID, first + sent + i);
				if (!client.send(request))
					return refused;
			}
			// The broker's notices of other clients leaving come in between.
			for (uint32_t replies = 0; replies < batch;) {
				auto reply = client.receive();
				if (!reply)
					return refused;
				if (!reply->get<bool>(zt::SYS_IS_REPLY))
					continue;
				replies++;
				if (zt::getError(*reply) == zt::ERR_NOT_PERMITTED)
					refused++;
			}
			sent += batch;
		}
		return refused;
	}
};

TEST_F(RouterMirrorRightsTest, ASenderWithoutTheManagementBitsIsAnsweredNotPermitted)
{
	struct Case {
		const char* path;
		uint32_t command;
		const char* request;
	};
	const Case cases[] = {
		{"103,79,20,1", zt::CMD_GETALL, ""},
		{"103,79,20,1", zt::CMD_COUNT, ""},
		{"103,79,20,1", zt::CMD_SUBSCRIBE, ""},
		{"103,79,20,1", zt::CMD_SETOBJ, R"({"0xfe0001": {"u32": 1}, "0xfe0010": {"str": "x"}})"},
		{"103,80,24,2", zt::CMD_GET, ""},
		{"103,80,24,2", zt::CMD_SET, R"({"1": {"u32": 1}})"},
		{"103,80,24,2", zt::CMD_SUBSCRIBE, ""},
	};
	// No bits at all (a user without a line in the users file has none),
	// reading, and reading and writing without the management bits.
	for (const char* bits : {"0", "64", "192"})
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(c.path) + " command " + std::to_string(c.command) + " bits " + bits);
			std::vector<std::string> args = {c.path, "--cmd", std::to_string(c.command), "--bits", bits};
			if (*c.request)
				args.push_back(c.request);
			ZtcResult r = ztc(args);
			EXPECT_EQ(r.status, 1) << r.out << r.err;
			EXPECT_EQ(zt::getError(r.reply), zt::ERR_NOT_PERMITTED) << r.out << r.err;
		}
	// A management peer is served: with no router linked, the count is 0.
	ZtcResult served = ztc({"103,79,20,1", "--cmd", std::to_string(zt::CMD_COUNT), "--bits", "1024"});
	EXPECT_EQ(served.status, 0) << served.out << served.err;
	EXPECT_EQ(served.reply.get<uint32_t>(zt::OBJ_COUNT, zt::NO_COUNT), 0u) << served.out;
}

// Every refused request is answered, each to a path of its own, and nothing
// stays behind: after a first flood, one ten times as large leaves the
// server's counters where they were and its resident memory within a few
// bytes per request.
TEST_F(RouterMirrorRightsTest, AFloodOfRefusedRequestsIsAnsweredAndLeavesNothingBehind)
{
	constexpr uint32_t kWarmUp = 20000;
	constexpr uint32_t kFlood = 200000;
	auto client = connectClient(zt::PERM_READ);
	ASSERT_TRUE(client);
	ASSERT_EQ(refusedFlood(*client, 79, 0, kWarmUp / 2), kWarmUp / 2);
	ASSERT_EQ(refusedFlood(*client, 80, 0, kWarmUp / 2), kWarmUp / 2);
	zt::message before = counters();
	long beforeKb = residentKb();

	EXPECT_EQ(refusedFlood(*client, 79, kWarmUp, kFlood / 2), kFlood / 2);
	EXPECT_EQ(refusedFlood(*client, 80, kWarmUp, kFlood / 2), kFlood / 2);
	zt::message after = counters();
	long afterKb = residentKb();
	for (uint32_t key : {SETTINGS_COUNT_TIMERS, SETTINGS_COUNT_REQUESTS})
		EXPECT_EQ(after.get<uint32_t>(key), before.get<uint32_t>(key))
			<< std::hex << key << ": " << zt::toJson(before) << " -> " << zt::toJson(after);
	// Ten bytes a request would be 2 MB; a mirror or a record per path
	// would be far more.
	EXPECT_LE(afterKb - beforeKb, long(kFlood) * 10 / 1024) << beforeKb << " KiB -> " << afterKb << " KiB";
}

// A sender with no bits fills no log: its refusals write no line, as every
// other handler's do, so what the log held before them stays.
TEST_F(RouterMirrorRightsTest, RefusedRequestsLeaveTheLogAsItWas)
{
	constexpr uint32_t kRefused = 10000;
	auto client = connectClient(0);
	ASSERT_TRUE(client);
	const size_t before = occurrences(wardex->log(), "\n");
	EXPECT_EQ(refusedFlood(*client, 79, 0, kRefused / 2), kRefused / 2);
	EXPECT_EQ(refusedFlood(*client, 80, 0, kRefused / 2), kRefused / 2);
	const size_t after = occurrences(wardex->log(), "\n");
	EXPECT_LE(after, before + 2) << "log lines before " << before << ", after " << after;
}

}  // namespace
}  // namespace wardex::test
