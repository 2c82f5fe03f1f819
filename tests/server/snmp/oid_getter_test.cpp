// Single reads for oid() and oid_column(): shared identical gets, column
// walks, and the time-out that ends a read whose reply was lost.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_value_text.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/support/recording_looper.h"

namespace {

using snmptest::FakeAgent;
using snmptest::kIfDescr;
using snmptest::kSysName;
using snmptest::limitsWith;
using snmptest::numberVarbind;
using snmptest::Oid;
using snmptest::textVarbind;
using snmptest::operator+;

// What one caller's callback received. calls tells no answer from one and from a repeated one;
// values is only appended to, so a Result used for a second get keeps the first one's values too.
struct Result {
	std::vector<std::string> values;
	std::string error;
	int calls = 0;
};

class OidGetterTest : public ::testing::Test {
protected:
	// The callback keeps a reference to r, so each test declares its Result before the handle of
	// the request that fills it and the Result is destroyed after that handle.
	SnmpOidGetter::GetDone into(Result& r)
	{
		return [&r](const std::vector<zt::message>& varbinds, const zt::message& error) {
			r.calls++;
			for (const zt::message& v : varbinds)
				r.values.push_back(formatSnmpValueRaw(v));
			r.error = zt::getErrorText(error);
			// A time-out can arrive with an empty text, as QueuedSender sends it. Putting the code
			// in its place lets the tests read an empty error as no failure.
			if (zt::isError(error) && r.error.empty())
				r.error = "error " + std::to_string(zt::getError(error));
		};
	}

	zt::ManualClock clock;
	wardex::test::RecordingLooper looper;
	FakeAgent agent;
	snmptest::FixedProfiles profiles;
	// Built from agent and profiles, so it is declared after them: members are destroyed in
	// reverse order, and the getter goes first.
	SnmpOidGetter getter{agent, profiles};
};

TEST_F(OidGetterTest, IdenticalGetsInFlightShareOneRequest)
{
	agent.objects[kSysName] = textVarbind(kSysName, "wardex-test");
	Result a, b, c;
	ref<RefObject> first = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(a));
	ref<RefObject> second = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(b));
	ref<RefObject> other = getter.get(BADID, htonl(0x7f000002), BADID, {kSysName}, into(c));
	// Three calls make two requests: a and b ask one address for the same object, while c's
	// address differs.
	EXPECT_EQ(agent.gets, 2);
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(a.values, std::vector<std::string>{"wardex-test"});
	EXPECT_EQ(b.values, a.values);
	EXPECT_EQ(a.calls + b.calls + c.calls, 3);
	// Once answered, the next get asks again.
	ref<RefObject> later = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(a));
	EXPECT_EQ(agent.gets, 3);
}

TEST_F(OidGetterTest, AWithdrawnCallerIsNotCalled)
{
	Result a, b;
	ref<RefObject> first = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(a));
	ref<RefObject> second = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(b));
	// Dropping the handle is how a caller withdraws. The request is still out at this point and
	// has to stay out, because b waits on it as well.
	first = nullptr;
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(a.calls, 0);
	EXPECT_EQ(b.calls, 1);
	second = nullptr;
	ref<RefObject> third = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(a));
	third = nullptr;
	EXPECT_EQ(agent.waiting(), 0u) << "the last caller's withdrawal cancels the request";
}

TEST_F(OidGetterTest, ALostReplyEndsAsATimeOutAfterEveryTryAndTwoSeconds)
{
	// No reply will come, so only the timer started with the request can end the read.
	agent.silent = true;
	Result a;
	ref<RefObject> waiting = getter.get(BADID, snmptest::kDevice, BADID, {kSysName}, into(a));
	EXPECT_EQ(agent.timeouts.back(), 3u * 3000 + 2000);
	// 3 * 3000 + 2000 is 11000 ms: one millisecond short of it nothing may be reported, and the
	// next one brings the error.
	clock.advance(10999);
	EXPECT_EQ(a.calls, 0);
	clock.advance(1);
	EXPECT_EQ(a.calls, 1);
	EXPECT_FALSE(a.error.empty());

	Result column;
	ref<RefObject> walking = getter.walkColumn(BADID, snmptest::kDevice, BADID, kIfDescr, into(column));
	EXPECT_EQ(agent.timeouts.back(), 11000u) << "a column walk waits as long as a get";
	clock.advance(11000);
	EXPECT_EQ(column.calls, 1);
	EXPECT_FALSE(column.error.empty());
}

TEST_F(OidGetterTest, AColumnWalkStopsWhereTheColumnEnds)
{
	// The gap between 2 and 5 shows that the walk follows the agent from row to row and does not
	// count indexes up.
	for (uint32_t i : {1u, 2u, 5u})
		agent.objects[kIfDescr + Oid{i}] = textVarbind(kIfDescr + Oid{i}, "if" + std::to_string(i));
	// Column 10 comes after column 2 because OID components compare as numbers, so this is the
	// object the agent gives after the last ifDescr row.
	Oid inOctets = {1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1};
	agent.objects[inOctets] = numberVarbind(inOctets, 65, 7);
	Result r;
	ref<RefObject> walking = getter.walkColumn(BADID, snmptest::kDevice, BADID, kIfDescr, into(r));
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(r.values, (std::vector<std::string>{"if1", "if2", "if5"}));
	// Three requests return rows; the fourth returns inOctets, which lies outside the column and
	// ends the walk without joining the values.
	EXPECT_EQ(agent.getNexts, 4);

	// At the end of the agent's view the column ends as well.
	agent.objects.erase(inOctets);
	Result last;
	walking = getter.walkColumn(BADID, snmptest::kDevice, BADID, kIfDescr, into(last));
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(last.values.size(), 3u);
	EXPECT_EQ(last.error, "");
}

// A column of an agent that never ends it, or whose values are too long: the
// walk stops at the first bound crossed, answers with the values before it
// and warns naming the device, the column and the bound.
struct ColumnBoundCase {
	const char* name;
	SnmpWalkLimits limits;
	// The rows expected before the bound; their number also fixes how many requests the walk may
	// send.
	std::vector<std::string> values;
	std::string bound;
};

const ColumnBoundCase kColumnBoundCases[] = {
	{"RowsPerTable", limitsWith(&SnmpWalkLimits::rowsPerTable, 3), {"if1", "if2", "if3"}, "3 rows per table"},
	// "if10" is four bytes.
	{"BytesPerValue", limitsWith(&SnmpWalkLimits::bytesPerValue, 3),
		{"if1", "if2", "if3", "if4", "if5", "if6", "if7", "if8", "if9"}, "3 bytes per value"},
	// A value of 3 bytes under an index of one component: 7 bytes each.
	{"BytesPerWalk", limitsWith(&SnmpWalkLimits::bytesPerWalk, 20), {"if1", "if2"}, "20 bytes per walk"},
};

class ColumnBoundTest : public OidGetterTest, public ::testing::WithParamInterface<ColumnBoundCase> {};

TEST_P(ColumnBoundTest, AnEndlessColumnStopsAtTheBound)
{
	const ColumnBoundCase& c = GetParam();
	// Far more rows than any case reads, so a walk can end early only through its bound and not by
	// running out of rows.
	for (uint32_t i = 1; i <= 1000; i++)
		agent.objects[kIfDescr + Oid{i}] = textVarbind(kIfDescr + Oid{i}, "if" + std::to_string(i));
	getter.setWalkLimits(c.limits);
	zt::LogCapture log;
	Result r;
	ref<RefObject> walking = getter.walkColumn(BADID, snmptest::kDevice, BADID, kIfDescr, into(r));
	ASSERT_TRUE(agent.deliverAll());
	EXPECT_EQ(r.calls, 1);
	// Crossing a bound is not a failure for the caller, who gets the shortened column; only the
	// warning tells that it was cut.
	EXPECT_EQ(r.error, "");
	EXPECT_EQ(r.values, c.values);
	// The extra request fetches the value that crosses the bound. With 20 bytes per walk, two rows
	// take 14 and the third would make 21, so three requests yield two values.
	EXPECT_EQ(agent.getNexts, int(c.values.size()) + 1) << "nothing asked past the bound";
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{snmpWalkStoppedText(0, snmptest::kDevice, "column 1.3.6.1.2.1.2.2.1.2", c.bound)});
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bounds, ColumnBoundTest, ::testing::ValuesIn(kColumnBoundCases),
	[](const ::testing::TestParamInfo<ColumnBoundCase>& info) { return std::string(info.param.name); });

}  // namespace
