// A synchronous call whose request is many times the socket's buffer: the
// request goes out whole while the caller waits, so the answer comes as soon
// as the other end gives it, from the broker (a path nobody serves) or from a
// peer that serves the path.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "tests/bus/things_process.h"
#include "tests/support/support.h"

namespace {

using wardex::test::things::kNumber;
using zt::message;

constexpr uint32_t kFieldFiller = 0x100002;
// Short against the seconds a stalled request waits, yet long for a few MiB
// through a local socket: a failure shows quickly.
constexpr uint32_t kReplyTimeoutMs = 10000;

struct LargeRequestCase {
	const char* name;
	size_t bytes;
};

void PrintTo(const LargeRequestCase& c, std::ostream* out) { *out << c.name; }

class LargeRequest : public wardex::test::BusFixture, public ::testing::WithParamInterface<LargeRequestCase> {
protected:
	std::unique_ptr<zt::Looper> looper;

	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TEST_HANDLER_BIN, {std::to_string(kNumber)}, kNumber), nullptr);
		looper = std::make_unique<zt::Looper>();
		std::string error;
		ASSERT_TRUE(looper->connect({}, &error)) << error;
	}

	message callWithFiller(const zt::Path& path, uint32_t command)
	{
		message request;
		request.insert(kFieldFiller, std::string(GetParam().bytes, 'x'));
		request.insert_vector(zt::SYS_TO, path);
		request.insert(zt::SYS_COMMAND, command);
		return looper->exchange(request, kReplyTimeoutMs);
	}
};

TEST_P(LargeRequest, PathNobodyServesGetsTheBrokersError)
{
	message reply = callWithFiller({999, 1}, zt::CMD_KEEPALIVE);
	EXPECT_EQ(zt::getError(reply), zt::ERR_NO_HANDLER) << zt::getErrorText(reply);
}

TEST_P(LargeRequest, ServedPathGetsThePeersReply)
{
	message reply = callWithFiller({kNumber, 1}, zt::CMD_KEEPALIVE);
	EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	// The same connection still carries an ordinary call afterwards.
	message ping;
	ping.insert_vector(zt::SYS_TO, zt::Path{kNumber, 1});
	ping.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
	message after = looper->exchange(ping, kReplyTimeoutMs);
	EXPECT_FALSE(zt::isError(after)) << zt::getErrorText(after);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeRequest,
	::testing::Values(LargeRequestCase{"OneMiB", 1u << 20}, LargeRequestCase{"FourMiB", 4u << 20},
		LargeRequestCase{"FifteenMiB", 15u << 20}),
	[](const ::testing::TestParamInfo<LargeRequestCase>& info) { return std::string(info.param.name); });

}  // namespace
