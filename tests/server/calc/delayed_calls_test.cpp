// Calls that wait for an answer from elsewhere: identical calls share one
// request, answers are kept in their context for their cache time, and a
// user function runs its code once per context within that time.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "server/calc/bus_calc_services.h"
#include "server/link/request_channel.h"
#include "tests/server/calc/calc_fixture.h"
#include "tests/server/link/fake_connection.h"

namespace calctest {
namespace {

using DelayedCalls = CalcFixture;

// An answer is kept its cache time; a failure its hold and a part of a
// quarter more that depends on its context, so it is asked again no sooner
// than the hold and before a quarter more has passed.
TEST_F(DelayedCalls, AnswersAreKeptForTheirCacheTime)
{
	struct Case {
		const char* text;
		bool failed;
		uint64_t keptMs;     // not asked again before
		uint64_t askedByMs;  // asked again by
	} cases[] = {
		{"oid(\"1.3\")", false, 5000, 5000},
		{"oid(\"1.3\", 60)", false, 60000, 60000},
		{"oid(\"1.3\")", true, 300000, 375000},
		{"oid(\"1.3\", 60, 10)", true, 10000, 12500},
		{"oid_column(\"1.3\", 60, 10)", true, 10000, 12500},
		{"tal_command(\"/x\")", false, 5000, 5000},
		{"ping(\"127.0.0.1\")", false, 5000, 5000},
	};
	for (const Case& c : cases) {
		services.calls = 0;
		services.snmpFails = c.failed;
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), c.text);
		next(*compiled);
		clock.advance(c.keptMs - 1);
		next(*compiled);
		EXPECT_EQ(services.calls, 1) << c.text;
		clock.advance(c.askedByMs - c.keptMs + 1);
		next(*compiled);
		EXPECT_EQ(services.calls, 2) << c.text;
		clock.advance(c.askedByMs);
	}
}

// The failures of many devices kept at one time run out spread over a
// quarter of their hold, never sooner: the devices are asked again apart.
TEST_F(DelayedCalls, FailuresKeptTogetherRunOutApart)
{
	services.snmpFails = true;
	std::vector<ref<RefObject>> devices = newDevices(64);
	std::vector<ref<CompiledExpr>> reads;
	for (ref<RefObject>& silent : devices) {
		reads.push_back(language.compile(silent.get(), nullptr, "oid(\"1.3\")"));
		next(*reads.back());
	}
	ASSERT_EQ(services.calls, 64);
	constexpr uint64_t kHoldMs = 300000, kSteps = 8;
	clock.advance(kHoldMs - 1);
	for (auto& read : reads)
		next(*read);
	EXPECT_EQ(services.calls, 64) << "none before its hold";
	clock.advance(1);
	int most = 0;
	for (uint64_t step = 0; step <= kSteps; ++step) {
		const int before = services.calls;
		for (auto& read : reads)
			next(*read);
		most = std::max(most, services.calls - before);
		clock.advance(kHoldMs / 4 / kSteps);
	}
	EXPECT_EQ(services.calls, 128) << "each asked again within the quarter";
	EXPECT_LE(most, 64 / 4) << "at no step more than a quarter of them";
}

// A label asks its context at every round: while none of the kept answers
// is due to expire, no look-up walks them; once one is, one sweep drops it.
TEST_F(DelayedCalls, KeptAnswersAreSweptOnlyOnceOneExpires)
{
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(),
		"concatenate(oid(\"a\", 300), oid(\"b\", 30))");
	next(*compiled);
	ASSERT_EQ(compiled->context()->answerCount(), 2u);
	const uint64_t swept = CalcContext::sweptAnswers();
	for (int round = 0; round < 29; ++round) {
		clock.advance(1000);
		next(*compiled);
	}
	EXPECT_EQ(CalcContext::sweptAnswers(), swept) << "nothing expired yet";
	clock.advance(1000);
	next(*compiled);
	EXPECT_EQ(CalcContext::sweptAnswers(), swept + 2);
	EXPECT_EQ(compiled->context()->answerCount(), 2u) << "b was asked again";
	for (int round = 0; round < 25; ++round) {
		clock.advance(1000);
		next(*compiled);
	}
	EXPECT_EQ(CalcContext::sweptAnswers(), swept + 2);
	EXPECT_EQ(services.calls, 3);
}

TEST_F(DelayedCalls, IdenticalCallsInFlightShareOneRequest)
{
	services.deferred = true;
	CalcValue delivered;
	ref<CompiledExpr> both = language.compile(device.get(), link.get(), "concatenate(oid(\"1.3\"), oid(\"1.3\"))");
	ref<CompiledExpr> third = language.compile(device.get(), link.get(), "oid(\"1.3\")");
	ListenerHandle first = both->evaluate([&](const CalcValue& v) { delivered = v; });
	ListenerHandle second = third->evaluate([](const CalcValue&) {});
	EXPECT_EQ(services.calls, 1);
	services.releaseAll();
	EXPECT_EQ(delivered.toText(), "1.31.3");
}

TEST_F(DelayedCalls, DifferentContextsOrParametersAreDifferentRequests)
{
	ref<RefObject> otherDevice(new RefObject);
	next(*language.compile(device.get(), nullptr, "oid(\"1.3\")"));
	next(*language.compile(otherDevice.get(), nullptr, "oid(\"1.3\")"));
	EXPECT_EQ(services.calls, 2);
	next(*language.compile(device.get(), nullptr, "ping(\"127.0.0.1\", 28)"));
	next(*language.compile(device.get(), nullptr, "ping(\"127.0.0.1\", 64)"));
	next(*language.compile(device.get(), nullptr, "ping(\"127.0.0.1\", \"64\")"));
	EXPECT_EQ(services.calls, 5);
}

TEST_F(DelayedCalls, UserFunctionRunsOncePerContextWithinItsCacheTime)
{
	language.defineFunction("load", "oid(\"1.3\", 0)");
	ref<CompiledExpr> label = language.compile(device.get(), link.get(), "load()");
	ref<CompiledExpr> probe = language.compile(device.get(), link.get(), "load() + 1");
	next(*label);
	next(*probe);
	EXPECT_EQ(services.calls, 1);
	afterAnswerTime();
	next(*probe);
	EXPECT_EQ(services.calls, 2);
}

// A code with a counter memory keeps its evaluation in the context between
// calls; redefining it leaves one, never one per definition.
TEST_F(DelayedCalls, RedefinitionsLeaveOneEvaluationPerContext)
{
	ref<CompiledExpr> caller = language.compile(device.get(), link.get(), "f()");
	for (int i = 0; i < 10; ++i) {
		language.defineFunction("f", std::to_string(i) + " + diff32(0)");
		EXPECT_EQ(next(*caller).number, i);
	}
	EXPECT_EQ(caller->context()->functionEvaluationCount(), 1u);
}

// A code without one leaves nothing in the context once it answered: its
// evaluation, and the states its run built, go.
TEST_F(DelayedCalls, AFunctionWithoutMemoryLeavesNoEvaluationBehind)
{
	const size_t statesBefore = CalcState::liveStates();
	ref<CompiledExpr> caller = language.compile(device.get(), link.get(), "f()");
	language.defineFunction("f", "concatenate(oid(\"1.3\"), oid_column(\"1.4\"), \"x\")");
	EXPECT_EQ(next(*caller).toText(), "1.345, 46x");
	EXPECT_EQ(caller->context()->functionEvaluationCount(), 0u);
	EXPECT_FALSE(caller->holdsTree());
	EXPECT_EQ(CalcState::liveStates(), statesBefore);
	ref<CompiledExpr> counting = language.compile(device.get(), link.get(), "diff32(oid(\"1.3\", 0))");
	services.readings = {100, 150};
	next(*counting);
	EXPECT_TRUE(counting->holdsTree()) << "its counter memory stays";
	EXPECT_EQ(next(*counting).number, 50);
}

// A function's answer is kept as long as everything its code read holds,
// and no longer: past the shortest of them, or at once for a code that
// varies from run to run, the code runs again.
TEST_F(DelayedCalls, AFunctionsAnswerIsKeptAsLongAsWhatItReadHolds)
{
	struct Case {
		const char* code;
		bool failed;
		uint64_t keptMs;   // the code does not run again before
		uint64_t ranByMs;  // the code ran again by (a failure's hold spreads over a quarter more)
	} cases[] = {
		{"oid(\"1.3\", 60)", false, 60000, 60000},
		{"oid(\"1.3\", 60) + oid(\"1.4\", 30)", false, 30000, 30000},
		{"oid(\"1.3\")", true, 300000, 375000},
		{"oid(\"1.3\", 60) + oid(\"1.4\", 0)", false, 5000, 5000},
		{"oid(\"1.3\", 60) + rand()", false, 5000, 5000},
		{"oid(\"1.3\", 60) + string_size(device_property(\"Name\"))", false, 5000, 5000},
		{"inner()", false, 60000, 60000},
		{"inner() + diff32(1)", false, 5000, 5000},
	};
	language.defineFunction("inner", "oid(\"1.5\", 60)");
	for (const Case& c : cases) {
		language.defineFunction("f", c.code);
		ref<CompiledExpr> caller = language.compile(device.get(), link.get(), "f()");
		services.snmpFails = c.failed;
		services.calls = 0;
		next(*caller);
		const int asked = services.calls;
		const uint64_t runs = CalcState::runsStarted();
		clock.advance(c.keptMs - 1);
		next(*caller);
		EXPECT_EQ(CalcState::runsStarted() - runs, 1u) << c.code << ": the call alone, its answer kept";
		clock.advance(c.ranByMs - c.keptMs + 1);
		next(*caller);
		EXPECT_GT(CalcState::runsStarted() - runs, 2u) << c.code << ": the code ran again";
		EXPECT_GE(services.calls, asked) << c.code;
		clock.advance(600000);
	}
}

TEST_F(DelayedCalls, AnswerAfterTheContextWentIsDropped)
{
	services.deferred = true;
	{
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "oid(\"1.3\")");
		ListenerHandle handle = compiled->evaluate([](const CalcValue&) {});
	}
	EXPECT_EQ(language.liveContexts(), 0u);
	services.releaseAll();
}

TEST_F(DelayedCalls, QuestionsNobodyAnswersGoWithTheirContext)
{
	// The work of a call holds its answer, which holds the call's request,
	// which holds the work: a peer that went never answers, and the three
	// would keep each other (and the calculation) for good.
	services.neverAnswers = true;
	language.defineFunction("load", "oid(\"1.3\", 0) + ping(\"127.0.0.2\")");
	{
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "ping(\"127.0.0.1\") + load()");
		ListenerHandle handle = compiled->evaluate([](const CalcValue&) {});
		EXPECT_EQ(services.heldAnswers, 3);
		EXPECT_EQ(compiled->context()->questionCount(), 4u) << "two calls, the function and its two";
	}
	EXPECT_EQ(language.liveContexts(), 0u);
	EXPECT_EQ(services.heldAnswers, 0);
}

// ping() on the bus, with the test playing the ping service [22].
class PingOnTheBus : public ::testing::Test {
protected:
	PingOnTheBus() : previous_(zt::getRunner())
	{
		zt::setRunner(&runner);
		zt::setClock(&clock);
		::testing::internal::CaptureStdout();
		language.createBuiltins();
		::testing::internal::GetCapturedStdout();
	}
	~PingOnTheBus() override { zt::setRunner(previous_); }

	static zt::message reply(uint32_t rtt, uint32_t size, uint32_t ttl, const std::string& failure = "")
	{
		zt::message m;
		m.insert(4, rtt);
		m.insert(3, size);
		m.insert(5, ttl);
		m.insert(14, failure);
		return m;
	}

	zt::ManualClock clock;
	zt::ThinRunner runner;
	zt::ThinRunner* previous_;
	ref<wardex::test::FakeConnection> connection{new wardex::test::FakeConnection};
	ref<RequestChannel> channel{new RequestChannel(connection)};
	BusCalcServices services{channel.get()};
	CalcLanguage language{&services};
	ref<RefObject> device{new RefObject};
};

TEST_F(PingOnTheBus, TwoIdenticalCallsSendOneRequest)
{
	ref<CompiledExpr> compiled = language.compile(device.get(), nullptr,
		"concatenate(array_element(ping(\"127.0.0.1\"), 0), \"/\", array_element(ping(\"127.0.0.1\"), 2))");
	std::string delivered;
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
	ASSERT_EQ(connection->sent.size(), 1u);
	const zt::message& sent = connection->sent.back();
	EXPECT_EQ(sent.get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{22}));
	EXPECT_EQ(sent.get<uint32_t>(zt::SYS_COMMAND), kPingCommand);
	EXPECT_EQ(sent.get<zt::Be32>(1).value, htonl(0x7f000001));
	EXPECT_EQ(sent.get<uint32_t>(3), 28u);
	EXPECT_EQ(sent.get<uint32_t>(5), 255u);
	connection->answerLast(reply(3, 28, 64));
	EXPECT_EQ(delivered, "3/64");

	// Within 5 s the kept answer serves; after them a new request goes.
	clock.advance(4999);
	handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
	EXPECT_EQ(connection->sent.size(), 1u);
	clock.advance(1);
	handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
	EXPECT_EQ(connection->sent.size(), 2u);
}

TEST_F(PingOnTheBus, FailuresComeInsideTheValueAndAreKept)
{
	struct Case {
		zt::message answer;
		std::string expected;
	} cases[] = {
		{reply(0, 0, 0, "timeout"), "-1, -1, -1, timeout,"},
		{zt::errorMsg(zt::ERR_TIMEOUT, "no answer"), "-1, -1, -1, no answer,"},
		{reply(7, 64, 60), "7, 64, 60, ,"},
	};
	for (const Case& c : cases) {
		ref<CompiledExpr> compiled = language.compile(device.get(), nullptr,
			"concatenate(ping(\"127.0.0.1\", 64), \",\")");
		std::string delivered;
		ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
		size_t sent = connection->sent.size();
		connection->answerLast(c.answer);
		EXPECT_EQ(delivered, c.expected);
		handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
		EXPECT_EQ(connection->sent.size(), sent) << c.expected;
		clock.advance(5000);
	}
}

TEST_F(PingOnTheBus, BadAddressFailsWithoutARequest)
{
	CalcValue delivered;
	ref<CompiledExpr> compiled = language.compile(device.get(), nullptr, "ping(\"nowhere\")");
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v; });
	EXPECT_TRUE(connection->sent.empty());
	EXPECT_EQ(delivered.array.at(3).text, "invalid address nowhere");
}

TEST_F(PingOnTheBus, TalCommandWithoutManagementLinkIsEmptyAtOnce)
{
	CalcValue delivered = CalcValue::ofText("unset");
	ref<CompiledExpr> compiled = language.compile(device.get(), nullptr, "tal_command(\"/system identity print\")");
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v; });
	EXPECT_TRUE(connection->sent.empty());
	EXPECT_EQ(delivered.toText(), "");
}

}  // namespace
}  // namespace calctest
