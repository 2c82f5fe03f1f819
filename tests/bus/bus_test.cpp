// The bus end to end: ztc as a script would use it, a broker of the test's own,
// and a small handler process, each a real process on a Unix socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <sstream>
#include <thread>

#include "platform/courier/errors.h"
#include "tests/bus/things_process.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using namespace wardex::test::things;
using wardex::test::eventually;
using wardex::test::runZtc;
using zt::message;

std::string named(const std::string& name) { return R"({"0x100001": {"str": ")" + name + R"("}})"; }

std::string withId(uint32_t id, const std::string& more = "")
{
	return R"({"0xfe0001": {"u32": )" + std::to_string(id) + "}" + more + "}";
}

class BusTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TEST_HANDLER_BIN, {std::to_string(kNumber)}, kNumber), nullptr);
	}

	// How many subscribers the things map has now.
	uint32_t listenerCount() { return runZtc({"call", kPath, "--cmd", "50"}).reply.get<uint32_t>(2, 999); }

	uint32_t add(const std::string& name)
	{
		auto r = runZtc({"call", kPath, "--cmd", "0xfe0005", named(name)});
		EXPECT_EQ(r.status, 0) << r.out;
		return r.reply.get<uint32_t>(zt::OBJ_ID);
	}
};

TEST_F(BusTest, ZtcReadsAndChangesAMapThroughTheBroker)
{
	std::vector<uint32_t> ids;
	for (const char* name : {"r1", "r2", "r3"})
		ids.push_back(add(name));
	ASSERT_EQ(ids.size(), 3u);

	auto got = runZtc({"call", kPath, "--cmd", "0xfe0002", withId(ids[1])});
	EXPECT_EQ(got.status, 0);
	EXPECT_EQ(got.reply.get<std::string>(FIELD_NAME), "r2");
	EXPECT_TRUE(got.reply.get<bool>(zt::SYS_IS_REPLY)) << "system fields are printed too: " << got.out;

	auto set = runZtc({"call", kPath, "--cmd", "0xfe0003", withId(ids[1], R"(, "0x100001": {"str": "core"})")});
	EXPECT_EQ(set.status, 0) << set.out;
	got = runZtc({"call", kPath, "--cmd", "0xfe0002", withId(ids[1])});
	EXPECT_EQ(got.reply.get<std::string>(FIELD_NAME), "core");

	auto count = runZtc({"call", kPath, "--cmd", "0xfe0015"});
	EXPECT_EQ(count.status, 0);
	EXPECT_EQ(count.reply.get<uint32_t>(zt::OBJ_COUNT), 3u);

	auto page = runZtc({"call", kPath, "--cmd", "0xfe0004", R"({"0xfe0004": {"u32": 2}})"});
	EXPECT_EQ(page.status, 0);
	EXPECT_EQ(page.reply.get<std::vector<message>>(zt::OBJ_ITEMS).size(), 2u);
	ASSERT_EQ(page.reply.get<uint32_t>(zt::OBJ_CONTINUE), ids[2]);
	page = runZtc({"call", kPath, "--cmd", "0xfe0004",
		R"({"0xfe0004": {"u32": 2}, "0xfe0003": {"u32": )" + std::to_string(ids[2]) + "}}"});
	auto rest = page.reply.get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(rest.size(), 1u);
	EXPECT_EQ(rest[0].get<std::string>(FIELD_NAME), "r3");
	EXPECT_FALSE(page.reply.has(zt::OBJ_CONTINUE));

	auto missing = runZtc({"call", kPath, "--cmd", "0xfe0002", withId(4242)});
	EXPECT_EQ(missing.status, 1);
	EXPECT_EQ(zt::getError(missing.reply), zt::ERR_NOT_FOUND);
}

TEST_F(BusTest, ListenPrintsEachNotificationAsOneLine)
{
	wardex::test::Process listener(ZTC_BIN, {"listen", kPath, "--count", "2", "--timeout", "30"});
	ASSERT_TRUE(eventually([&] { return listenerCount() == 1; })) << listener.takeReport();
	add("a");
	add("b");
	ASSERT_TRUE(listener.wait(std::chrono::seconds(10))) << listener.takeReport();
	EXPECT_EQ(listener.exitStatus(), 0);
	std::istringstream lines(listener.log());
	std::vector<std::string> names;
	for (std::string line; std::getline(lines, line);) {
		message n;
		ASSERT_TRUE(zt::fromJson(line, n, nullptr)) << line;
		EXPECT_EQ(n.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);
		for (const message& item : n.get<std::vector<message>>(zt::OBJ_ITEMS))
			names.push_back(item.get<std::string>(FIELD_NAME));
	}
	EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(BusTest, BrokerStampsIdentityWhateverTheClientClaims)
{
	auto r = runZtc({"call", kPath, "--cmd", "53", "--bits", "64",
		R"({"0xff000b": {"u32": 4294967295}, "0xff000a": {"str": "someone-else"}})"});
	ASSERT_EQ(r.status, 0) << r.out;
	EXPECT_EQ(r.reply.get<uint32_t>(1), 64u);
	struct passwd* me = getpwuid(getuid());
	ASSERT_NE(me, nullptr);
	EXPECT_EQ(r.reply.get<std::string>(2), me->pw_name);
}

TEST_F(BusTest, ReadOnlyClientIsRefusedAWriteButMayRead)
{
	auto write = runZtc({"call", kPath, "--cmd", "0xfe0005", "--bits", "64", named("x")});
	EXPECT_EQ(write.status, 1);
	EXPECT_EQ(zt::getError(write.reply), zt::ERR_NOT_PERMITTED);
	auto read = runZtc({"call", kPath, "--cmd", "0xfe0015", "--bits", "64"});
	EXPECT_EQ(read.status, 0);
	EXPECT_EQ(read.reply.get<uint32_t>(zt::OBJ_COUNT), 0u) << "the refused add left nothing";
}

TEST_F(BusTest, KilledClientIsAnnouncedAndItsSubscriptionDropped)
{
	wardex::test::Process listener(ZTC_BIN, {"listen", kPath});
	ASSERT_TRUE(eventually([&] { return listenerCount() == 1; })) << listener.takeReport();
	kill(listener.pid(), SIGKILL);
	EXPECT_TRUE(eventually([&] { return listenerCount() == 0; }));
	auto departed = runZtc({"call", kPath, "--cmd", "50"}).reply.get<std::vector<uint32_t>>(1);
	EXPECT_FALSE(departed.empty());
	for (uint32_t number : departed)
		EXPECT_GE(number, zt::BUS_FIRST_CLIENT_NUMBER) << "clients get numbers of their own";
}

TEST_F(BusTest, PathNobodyServesIsAnsweredWithoutWaiting)
{
	auto r = runZtc({"call", "999,3", "--timeout", "60"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(zt::getError(r.reply), zt::ERR_NO_HANDLER);
	EXPECT_NE(zt::getErrorText(r.reply).find("999,3"), std::string::npos) << r.out;
	// Inside a served process, a handler number nobody registered is answered too.
	r = runZtc({"call", "200,9"});
	EXPECT_EQ(zt::getError(r.reply), zt::ERR_NO_HANDLER);
}

TEST_F(BusTest, ClientThatStopsReadingDoesNotStallTheBrokerAndIsToldWhatItLost)
{
	wardex::test::Process listener(ZTC_BIN, {"listen", kPath});
	ASSERT_TRUE(eventually([&] { return listenerCount() == 1; })) << listener.takeReport();
	kill(listener.pid(), SIGSTOP);
	// 80 notifications of 1 MiB: more than the broker keeps for one user.
	// 80 MiB through the broker take seconds on a busy machine.
	auto blast = runZtc(
		{"call", kPath, "--timeout", "120", "--cmd", "51", R"({"1": {"u32": 1048576}, "2": {"u32": 80}})"});
	EXPECT_EQ(blast.status, 0);
	auto ping = runZtc({"call", kPath, "--cmd", "0xfe0000"});
	EXPECT_EQ(ping.status, 0) << "others are served while one peer does not read";
	// The notifications past its share were dropped for it, not the peer;
	// reading again, it is told.
	EXPECT_EQ(listenerCount(), 1u);
	kill(listener.pid(), SIGCONT);
	// The notifications it prints pass the bounded log's size: the notice may
	// be in the part moved aside as well as in the log.
	EXPECT_TRUE(
		eventually([&] { return listener.logWithMovedAside().find("bus: courierd dropped ") != std::string::npos; },
			std::chrono::seconds(30), std::chrono::milliseconds(50)))
		<< listener.report();
}

TEST_F(BusTest, DeferredRepliesArriveAndTimeOutsAreReported)
{
	auto late = runZtc({"call", kPath, "--cmd", "52", R"({"1": {"u32": 100}})"});
	EXPECT_EQ(late.status, 0);
	EXPECT_EQ(late.reply.get<std::string>(1), "late");
	auto tooLate = runZtc({"call", kPath, "--cmd", "52", "--timeout", "0.3", R"({"1": {"u32": 5000}})"});
	EXPECT_EQ(tooLate.status, 2);
	EXPECT_TRUE(tooLate.out.empty());
}

TEST_F(BusTest, AProcessAnswersThroughEachNumberItServes)
{
	const uint32_t first = kNumber + 10, second = kNumber + 11;
	ASSERT_NE(startProgram(TEST_HANDLER_BIN, {std::to_string(first), std::to_string(second)}, second), nullptr);
	for (uint32_t number : {first, second}) {
		SCOPED_TRACE(number);
		auto r = runZtc({"call", std::to_string(number) + ",1", "--cmd", "50"});
		EXPECT_EQ(r.status, 0) << r.out;
		EXPECT_EQ(r.reply.get<std::vector<uint32_t>>(zt::SYS_SOURCE).at(0), number) << r.out;
	}
}

TEST_F(BusTest, CallAllFollowsThePagesToTheEnd)
{
	std::vector<uint32_t> ids;
	for (const char* name : {"p1", "p2", "p3", "p4", "p5"})
		ids.push_back(add(name));
	// Two objects a page: three pages.
	auto r = runZtc({"call", kPath, "--all", R"({"0xfe0004": {"u32": 2}})"});
	EXPECT_EQ(r.status, 0) << r.err;
	std::vector<uint32_t> printed;
	std::string line;
	for (std::istringstream lines(r.out); std::getline(lines, line);) {
		message item;
		ASSERT_TRUE(zt::fromJson(line, item, nullptr)) << line;
		printed.push_back(item.get<uint32_t>(zt::OBJ_ID));
	}
	EXPECT_EQ(printed, ids);
}

// Each page's text is built in one buffer kept for the whole walk: a short
// page after a long one must print its own lines and nothing of the last
// page's. The lines equal the items of the same pages read one at a time.
TEST_F(BusTest, CallAllPrintsEachPageItemAsItsOwnLine)
{
	for (const std::string& name : {std::string(300, 'a'), std::string(200, 'b'), std::string("c")})
		add(name);
	const std::string twoAPage = R"("0xfe0004": {"u32": 2})";
	std::string expected;
	std::string next;
	do {
		auto page = runZtc({"call", kPath, "--cmd", "0xfe0004", "{" + twoAPage + next + "}"});
		ASSERT_EQ(page.status, 0) << page.err;
		for (const message& item : page.reply.get<std::vector<message>>(zt::OBJ_ITEMS))
			expected += zt::toJson(item) + "\n";
		next = page.reply.has(zt::OBJ_CONTINUE)
			? R"(, "0xfe0003": {"u32": )" + std::to_string(page.reply.get<uint32_t>(zt::OBJ_CONTINUE)) + "}"
			: "";
	} while (!next.empty());
	auto all = runZtc({"call", kPath, "--all", "{" + twoAPage + "}"});
	EXPECT_EQ(all.status, 0) << all.err;
	EXPECT_EQ(all.out, expected);
}

TEST_F(BusTest, AnErrorReplyIsToldWithItsCodeInHexAndItsName)
{
	struct Case {
		std::vector<std::string> args;
		const char* told;
	};
	const Case cases[] = {
		{{"call", kPath, "--cmd", "0xfe0002", withId(999999)}, "ztc: error 0xfe0004 not found"},
		{{"call", "999,1"}, "ztc: error 0xfe0002 no handler: no handler for path 999,1"},
		// a number the process serves, a handler it has not: the whole path asked
		{{"call", "200,77,5"}, "ztc: error 0xfe0002 no handler: no handler for path 200,77,5\n"},
		// a handler it has, a path below it that it has not
		{{"call", kPath + ",5,6"}, "ztc: error 0xfe0002 no handler: no handler for path 200,1,5,6\n"},
	};
	for (const auto& c : cases) {
		auto r = runZtc(c.args);
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(r.err.rfind(c.told, 0), 0u) << r.err;
		EXPECT_TRUE(zt::isError(r.reply)) << "the reply itself is still printed: " << r.out;
	}
}

TEST(Ztc, UsageErrorsAndNoBrokerExitWithTwo)
{
	wardex::test::TestRoot root;  // no broker here
	const std::vector<std::vector<std::string>> usageErrors = {
		{},
		{"call"},
		{"frob"},
		{"call", "x,y"},
		{"frob", "1"},
		{"call", "200,1", "{bad json"},
		{"call", "200,1", "--cmd"},
		{"call", "200,1", "--timeout", "-1"},
		{"listen", "200,1", "--all"},
	};
	for (const auto& args : usageErrors) {
		auto r = runZtc(args);
		EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
		// One line with a hint, not the whole help text.
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
		EXPECT_NE(r.err.find("ztc --help"), std::string::npos) << r.err;
	}
	auto unknown = runZtc({"frob"});
	EXPECT_EQ(unknown.err.rfind("ztc: unknown command 'frob'", 0), 0u) << unknown.err;
	auto option = runZtc({"--frob"});
	EXPECT_EQ(option.status, 2);
	EXPECT_EQ(option.err.rfind("ztc: unknown option --frob ", 0), 0u) << option.err;
	// Well formed, but nobody listens on the socket.
	EXPECT_EQ(runZtc({"call", "200,1"}).status, 2);
	EXPECT_EQ(runZtc({"--help"}).status, 0);
	auto version = runZtc({"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out.rfind("ztc ", 0), 0u) << version.out;
}

}  // namespace
