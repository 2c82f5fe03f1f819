// talmord end to end: a broker of the test's own, talmord started as a
// program, and its services asked through ztc as a script would.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/support.h"

namespace {

using wardex::test::runZtc;

// Gives each test a talmord of its own on the fixture's broker, so a test may stop the program
// without harming the next one.
class Talmord : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		// The IP service connects last: once it is served, so is the system service.
		talmord = startProgram(TALMORD_BIN, {}, 20);
		// A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
		// the pointer without a null check.
		ASSERT_NE(talmord, nullptr);
		auto served = servedNumbers();
		ASSERT_TRUE(served.has_value());
		EXPECT_NE(std::find(served->begin(), served->end(), 24u), served->end());
	}

	wardex::test::Process* talmord = nullptr;
};

TEST_F(Talmord, ResourceRecordCarriesTheKeysTheServerReads)
{
	auto r = runZtc({"call", "24,2", "--cmd", "0xfe000d"});
	ASSERT_EQ(r.status, 0) << r.out;
	std::string version = r.reply.get<std::string>(22);
	// Compares the text before the first space; without a space, find gives npos and the whole
	// string is compared.
	EXPECT_EQ(version.substr(0, version.find(' ')), "7.0");
	EXPECT_FALSE(r.reply.get<std::string>(26).empty());
	EXPECT_FALSE(r.reply.get<std::string>(4).empty());
	EXPECT_FALSE(r.reply.get<std::string>(25).empty());
	EXPECT_TRUE(r.reply.has(11));
	EXPECT_GT(r.reply.get<uint32_t>(11), 0u);
}

TEST_F(Talmord, AddressListHoldsLoopback)
{
	auto r = runZtc({"call", "20,1", "--cmd", "0xfe0004"});
	ASSERT_EQ(r.status, 0) << r.out;
	// Needed because the checks inside the loop prove nothing when the reply holds no items or no
	// loopback address.
	bool loopback = false;
	for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS)) {
		EXPECT_TRUE(item.has(1)) << r.out;
		EXPECT_TRUE(item.has(3)) << r.out;
		if (item.get<zt::Be32>(1).value == htonl(0x7f000001)) {
			loopback = true;
			EXPECT_EQ(item.get<zt::Be32>(3).value, htonl(0x7f000000));
			EXPECT_EQ(item.get<std::string>(zt::OBJ_NAME), "lo");
		}
	}
	EXPECT_TRUE(loopback) << r.out;
}

TEST_F(Talmord, RebootCommandsAreLoggedAndAnswered)
{
	for (const char* command : {"5", "9"}) {
		auto r = runZtc({"call", "24", "--cmd", command});
		EXPECT_EQ(r.status, 0) << command << ": " << r.out;
	}
	// A command number the service does not know must fail, which shows that the zero status of 5
	// and 9 is a real answer.
	auto other = runZtc({"call", "24", "--cmd", "77"});
	EXPECT_EQ(other.status, 1) << other.out;
	EXPECT_NE(talmord->log().find("not rebooting the host"), std::string::npos);
	EXPECT_TRUE(talmord->running());
}

TEST_F(Talmord, TermEndsItWithStatusZero)
{
	EXPECT_EQ(talmord->stop(), 0) << talmord->log();
	// The service is gone by now, so the call has to fail; the time-out of 3 bounds the wait.
	auto r = runZtc({"call", "24,2", "--cmd", "0xfe000d", "--timeout", "3"});
	EXPECT_NE(r.status, 0);
}

}  // namespace
