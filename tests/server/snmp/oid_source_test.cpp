// oid(), oid_raw(), oid_column() and oid_column_raw() in the expression
// language over the server's single SNMP reads, with an agent the test
// answers for: OID texts with and without MIB names, the device's address
// and profile or the call's own, shared gets, and failures kept for their
// failure time.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <memory>
#include <optional>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "server/calc/bus_calc_services.h"
#include "server/calc/calc_language.h"
#include "server/calc/snmp_rests.h"
#include "server/labels/label_template.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_oid_source.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/support/recording_looper.h"

namespace {

using snmptest::Oid;
using snmptest::operator+;
using snmptest::kIfDescr;
using snmptest::kSysName;

const Oid kSysObjectId = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const Oid kNetSnmpAgent = {1, 3, 6, 1, 4, 1, 8072, 3, 2, 10};
constexpr uint32_t kReadOnly = 4;  // any access but none and not-accessible
constexpr uint32_t kDeviceProfile = 7;
constexpr uint32_t kNamedProfile = 9;

// The top of the standard tree and the system group, as the Mib Nodes map
// would hold them.
class MibList : public PlainObjectList {
public:
	MibList()
	{
		add(1, "iso", 1);
		add(2, "org", 3, 1);
		add(3, "dod", 6, 2);
		add(4, "internet", 1, 3);
		add(5, "mgmt", 2, 4);
		add(6, "mib-2", 1, 5);
		add(7, "system", 1, 6);
		add(8, "sysObjectID", 2, 7)->access = kReadOnly;
		add(9, "sysName", 5, 7)->access = kReadOnly;
	}
	BaseObject* find(uint32_t id) const override
	{
		auto it = nodes_.find(id);
		return it == nodes_.end() ? nullptr : it->second.get();
	}
	BaseObject* next(const BaseObject* e) const override
	{
		auto it = e ? nodes_.upper_bound(e->id) : nodes_.begin();
		return it == nodes_.end() ? nullptr : it->second.get();
	}

private:
	MibNode* add(uint32_t id, const char* name, uint32_t number, uint32_t parent = BADID)
	{
		auto* node = new MibNode;
		node->id = id;
		node->name = name;
		node->oid = number;
		node->parentID = parent;
		nodes_[id] = node;
		if (parent != BADID)
			static_cast<MibNode*>(find(parent))->childrenIDs.push_back(id);
		return node;
	}
	std::map<uint32_t, ref<MibNode>> nodes_;
};

// The built-in profile for every id, noting the ids asked for.
class NotingProfiles : public SnmpProfileSource {
public:
	uint32_t configuredAgent() const override { return 0; }
	ref<SnmpProfile> profile(uint32_t id) const override
	{
		asked.push_back(id);
		return fixed;
	}
	mutable std::vector<uint32_t> asked;
	ref<SnmpProfile> fixed{new SnmpProfile};
};

class OidSourceTest : public ::testing::Test {
protected:
	OidSourceTest()
	{
		zt::setClock(&clock);
		services.setOidSource(&source);
		::testing::internal::CaptureStdout();
		language.createBuiltins();
		::testing::internal::GetCapturedStdout();
		device->addresses = {htonl(0x7f000001)};
		device->snmpProfileID = kDeviceProfile;
		agent.objects[kSysName] = snmptest::textVarbind(kSysName, "wardex-test");
		zt::message objectId;
		objectId.insert_vector(talmord::kVarOid, kSysObjectId);
		objectId.insert(talmord::kVarType, uint32_t(talmord::kTagObjectId));
		objectId.insert_vector(talmord::kVarObjectId, kNetSnmpAgent);
		agent.objects[kSysObjectId] = objectId;
	}

	// The value of text for the device once the agent has answered.
	CalcValue value(const std::string& text, RefObject* context = nullptr)
	{
		ref<CompiledExpr> compiled = language.compile(context ? context : device.get(), nullptr, text);
		EXPECT_TRUE(compiled->parsed->root) << compiled->parsed->error;
		CalcValue delivered = CalcValue::ofText("<no answer>");
		ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v; });
		agent.deliverAll();
		return delivered;
	}
	std::string text(const std::string& expression) { return value(expression).toText(); }
	// Evaluates read, which the agent leaves unanswered, until every try has
	// timed out; what came of it stays with the compiled read's context.
	ref<CompiledExpr> timedOut(const std::string& read)
	{
		ref<CompiledExpr> waiting = language.compile(device.get(), nullptr, read);
		CalcValue delivered = CalcValue::ofText("<no answer>");
		ListenerHandle handle = waiting->evaluate([&](const CalcValue& v) { delivered = v; });
		clock.advance(3 * 3000 + 2000);  // every try, and the way through the bus
		EXPECT_EQ(delivered.toText(), "");
		return waiting;
	}
	// The address (host order) the last request went to.
	uint32_t lastAddress() const { return ntohl(agent.requests.back().get<zt::Be32>(talmord::kSnmpAddress).value); }

	Common common;
	zt::ManualClock clock;
	wardex::test::RecordingLooper looper;
	snmptest::FakeAgent agent;
	NotingProfiles profiles;
	SnmpOidGetter getter{agent, profiles};
	MibList mibs;
	SnmpOidSource source{getter,
		{[this] { return &mibs; },
			[](const std::string& name) { return name == "lab" ? kNamedProfile : uint32_t(BADID); }}};
	BusCalcServices services{nullptr};
	CalcLanguage language{&services};
	ref<Device> device{new Device};
};

TEST_F(OidSourceTest, OidTextsByNumberByNameOrBoth)
{
	struct {
		const char* expression;
		const char* value;
		int gets;
	} cases[] = {
		{R"(oid("1.3.6.1.2.1.1.5.0"))", "wardex-test", 1}, {R"(oid("iso.3.6.1.2.1.1.5.0"))", "wardex-test", 1},
		{R"(oid("1.3.6.1.2.1.system.sysName.0"))", "wardex-test", 1},
		{R"(oid(".1.3.6.1.2.1.1.5.0"))", "wardex-test", 1}, {R"(oid("1..3"))", kInvalidOidText, 0},
		{R"(oid("iso.org.nowhere"))", kInvalidOidText, 0}, {R"(oid(""))", kInvalidOidText, 0},
		{R"(oid_raw("1.3.6.1.2.1.1.2.0"))", "1.3.6.1.4.1.8072.3.2.10", 1},
		{R"(oid("1.3.6.1.2.1.1.2.0"))", "iso.org.dod.internet.4.1.8072.3.2.10", 1},
		{R"(oid("1.3.6.1.2.1.1.9.0"))", "", 1},  // no such instance
	};
	for (const auto& t : cases) {
		agent.resetCounts();
		clock.advance(5000);
		EXPECT_EQ(text(t.expression), t.value) << t.expression;
		EXPECT_EQ(agent.gets, t.gets) << t.expression;
	}
}

TEST_F(OidSourceTest, TheDevicesAddressProfileAndAgentOrTheCallsOwn)
{
	device->agentID = 3;
	EXPECT_EQ(text(R"(oid("1.3.6.1.2.1.1.5.0"))"), "wardex-test");
	EXPECT_EQ(lastAddress(), 0x7f000001u);
	EXPECT_EQ(profiles.asked.back(), kDeviceProfile);
	EXPECT_EQ(agent.requests.back().get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{103, 78, 3, 34}));

	EXPECT_EQ(text(R"(oid("1.3.6.1.2.1.1.5.0", 5, 300, "127.0.0.2", "lab"))"), "wardex-test");
	EXPECT_EQ(lastAddress(), 0x7f000002u);
	EXPECT_EQ(profiles.asked.back(), kNamedProfile);

	EXPECT_EQ(text(R"(oid("1.3.6.1.2.1.1.5.0", 5, 300, "127.0.0.3", "unknown"))"), "wardex-test");
	EXPECT_EQ(lastAddress(), 0x7f000003u);
	EXPECT_EQ(profiles.asked.back(), uint32_t(BADID)) << "an unknown name: the configured profile";

	agent.resetCounts();
	EXPECT_EQ(text(R"(oid("1.3.6.1.2.1.1.5.0", 5, 300, "no address"))"), "");
	device->addresses.clear();
	EXPECT_EQ(text(R"(oid("1.3.6.1.2.1.1.5.0", 6))"), "");
	EXPECT_EQ(value(R"(oid_column("1.3.6.1.2.1.2.2.1.2", 6))").array.size(), 0u);
	EXPECT_EQ(agent.gets + agent.getNexts, 0) << "nothing is asked without an address";
}

TEST_F(OidSourceTest, IdenticalReadsInOneEvaluationSendOneGet)
{
	EXPECT_EQ(text(R"(concatenate(oid("1.3.6.1.2.1.1.5.0"), "|", oid("1.3.6.1.2.1.1.5.0"), "|",
		oid("iso.org.6.1.2.1.system.sysName.0")))"),
		"wardex-test|wardex-test|wardex-test");
	EXPECT_EQ(agent.gets, 1);
}

// A failure is kept its hold of 60 s and a part of a quarter more that
// depends on its context: asked again no sooner than 60 s, and by 75 s.
TEST_F(OidSourceTest, AFailureIsKeptForTheFailureTime)
{
	const std::string read = R"(oid("1.3.6.1.2.1.1.5.0", 5, 60))";
	ref<CompiledExpr> waiting = timedOut(read);
	clock.advance(60000 - 1);
	EXPECT_EQ(text(read), "");
	EXPECT_EQ(agent.gets, 1) << "the failure is still kept";
	clock.advance(75000 - 60000 + 1);
	EXPECT_EQ(text(read), "wardex-test");
	EXPECT_EQ(agent.gets, 2);
}

// A failure hold of 0 keeps no failure, though the device rests after its
// time-out: the next evaluation runs the read again (which fails at once
// while the device rests, and asks it once the rest is over).
TEST_F(OidSourceTest, AHoldOfNoneKeepsNoFailureThoughTheDeviceRests)
{
	const std::string read = R"(oid("1.3.6.1.2.1.1.5.0", 5, 0))";
	ref<CompiledExpr> waiting = timedOut(read);
	ASSERT_EQ(source.backoff().restingCount(), 1u);
	EXPECT_EQ(waiting->context()->answerCount(), 0u) << "no failure kept";
	EXPECT_EQ(text(read), "");
	EXPECT_EQ(agent.gets, 1) << "the resting device is not asked";
	EXPECT_EQ(waiting->context()->answerCount(), 0u) << "no failure kept";
	clock.advance(SnmpRests::kFirstRestMs);
	EXPECT_EQ(text(read), "wardex-test");
	EXPECT_EQ(agent.gets, 2);
}

// A device whose read timed out is not read again, by this read or any
// other, before its back-off is over; its reads meanwhile fail at once. A
// time-out after the back-off doubles it; an answer ends it.
TEST_F(OidSourceTest, ADeviceWhoseReadTimedOutRestsBeforeAnyReadGoesToItAgain)
{
	constexpr uint64_t kTimeOutMs = 3 * 3000 + 2000;  // every try, and the way through the bus
	struct Read {
		ref<CompiledExpr> compiled;
		ListenerHandle handle;
		CalcValue delivered = CalcValue::ofText("<no answer>");
	};
	std::vector<std::unique_ptr<Read>> reads;
	// A read of an object not read before, so that no kept failure answers it.
	auto read = [&] {
		auto r = std::make_unique<Read>();
		const std::string text = "oid(\"1.3.6.1.2.1.1.9.1.2." + std::to_string(reads.size() + 1) + "\")";
		r->compiled = language.compile(device.get(), nullptr, text);
		Read* raw = r.get();
		r->handle = r->compiled->evaluate([raw](const CalcValue& v) { raw->delivered = v; });
		reads.push_back(std::move(r));
		return agent.gets;
	};
	EXPECT_EQ(read(), 1);
	clock.advance(kTimeOutMs);
	EXPECT_EQ(reads.back()->delivered.toText(), "");
	EXPECT_EQ(read(), 1) << "resting";
	EXPECT_EQ(reads.back()->delivered.toText(), "") << "a resting device's read fails at once";
	clock.advance(SnmpRests::kFirstRestMs - 1);
	EXPECT_EQ(read(), 1) << "still resting";
	clock.advance(1);
	EXPECT_EQ(read(), 2) << "the back-off is over";
	clock.advance(kTimeOutMs);
	clock.advance(2 * SnmpRests::kFirstRestMs - 1);
	EXPECT_EQ(read(), 2) << "a second time-out rests twice as long";
	clock.advance(1);
	EXPECT_EQ(read(), 3);
	agent.deliverAll();
	EXPECT_NE(reads.back()->delivered.toText(), "<no answer>") << "answered";
	EXPECT_EQ(read(), 4) << "an answer ends the rest";
	EXPECT_EQ(source.backoff().restingCount(), 0u);
}

// A version-1 agent answers a read of an object it lacks with an error, not
// a time-out: the device is there, and its other values go on being read.
TEST_F(OidSourceTest, AnAgentsErrorLeavesItsOtherValuesRead)
{
	agent.versionOne = true;
	const std::string both = R"(concatenate(oid("1.3.6.1.2.1.1.5.0", 1), "|", oid("1.3.6.1.2.1.1.9.9.0")))";
	ref<CompiledExpr> shown = language.compile(device.get(), nullptr, both);
	EXPECT_EQ(text(both), "wardex-test|");
	EXPECT_EQ(source.backoff().restingCount(), 0u);
	agent.objects[kSysName] = snmptest::textVarbind(kSysName, "renamed");
	clock.advance(1000);
	EXPECT_EQ(text(both), "renamed|") << "the name read again once its answer ran out";
	EXPECT_EQ(agent.gets, 3) << "the name twice, the missing object's failure kept";
}

// The default device label over a device whose agent never answers, at a
// round every 10 s for 8 hours. The device is asked again only once its
// rest and its kept failures are both over, and the failures last until the
// rest ends: each ask comes later than the one before, up to the longest
// rest of 30 minutes, and no round between asks evaluates the label. Once
// the agent answers, the rest is over and the next round asks at once.
class OidSourceLabelTest : public OidSourceTest {
protected:
	OidSourceLabelTest() : previous_(zt::getRunner()) { zt::setRunner(&runner_); }
	~OidSourceLabelTest() override { zt::setRunner(previous_); }

	// The default device label's performance line, at a round every
	// roundMs, for the device whose agent is silent until the test says
	// otherwise (it has one processor, 45 % busy); each report goes to reports.
	ref<LabelTemplate> silentDeviceLabel(uint64_t roundMs, std::vector<std::string>& reports)
	{
		const Oid processorLoad = {1, 3, 6, 1, 2, 1, 25, 3, 3, 1, 2, 1};
		agent.objects[processorLoad] = snmptest::numberVarbind(processorLoad, talmord::kTagInteger, 45);
		agent.silent = true;
		return new LabelTemplate(language, "[device_performance()]", uint32_t(roundMs), &rounds, device.get(), nullptr,
			[&reports](const std::string& text) { reports.push_back(text); });
	}

private:
	zt::ThinRunner runner_;
	zt::ThinRunner* previous_;

protected:
	// After the runner: its timers go before it does.
	LabelRounds rounds;
};

TEST_F(OidSourceLabelTest, ASilentDeviceIsAskedLessAndLessOftenUntilItAnswers)
{
	constexpr uint64_t kRoundMs = 10000;
	constexpr uint64_t kSpanMs = 8 * 3600 * 1000;
	constexpr uint64_t kTimeOutMs = 3 * 3000 + 2000;  // every try, and the way through the bus
	constexpr uint64_t kLongestRestMs = 30 * 60 * 1000;
	std::vector<std::string> reports;
	ref<LabelTemplate> shown = silentDeviceLabel(kRoundMs, reports);

	// One round: whether it sent the device anything, and whether it ran
	// an evaluation.
	struct Round {
		bool asked;
		bool evaluated;
	};
	auto round = [&] {
		const int sent = agent.gets + agent.getNexts;
		const uint64_t runs = CalcState::runsStarted();
		clock.advance(kRoundMs);
		// A silent agent's requests wait for their time-out.
		if (!agent.silent)
			agent.deliverAll();
		return Round{agent.gets + agent.getNexts != sent, CalcState::runsStarted() != runs};
	};
	clock.advance(0);
	// The label's failures are kept their hold of 300 s and a part of a
	// quarter more that depends on its context.
	constexpr uint64_t kKeptAtLeastMs = 300000, kKeptAtMostMs = 375000;
	std::vector<uint64_t> askedAtMs{0};
	size_t evaluatingRounds = 0;
	for (uint64_t atMs = kRoundMs; atMs <= kSpanMs; atMs += kRoundMs) {
		Round r = round();
		if (r.asked)
			askedAtMs.push_back(atMs);
		// The time-outs end in one of the next two rounds, which runs
		// cpu_mem_disk() once more for the label itself (the ask's answer was
		// device_performance()'s); no other round evaluates anything.
		evaluatingRounds += r.evaluated;
		EXPECT_TRUE(!r.evaluated || atMs - askedAtMs.back() <= 2 * kRoundMs) << "round at " << atMs << " ms";
	}
	// Two per ask, but the first ask's round ran before the loop.
	EXPECT_EQ(evaluatingRounds, 2 * askedAtMs.size() - 1);
	// Each ask comes when the rest its time-out started and the failures it
	// left are both over, within the rounds that take.
	uint64_t restMs = SnmpRests::kFirstRestMs;
	for (size_t i = 1; i < askedAtMs.size(); ++i) {
		const uint64_t gapMs = askedAtMs[i] - askedAtMs[i - 1];
		EXPECT_GT(gapMs + kRoundMs, kTimeOutMs + std::max(kKeptAtLeastMs, restMs)) << "ask " << i;
		EXPECT_LT(gapMs, kTimeOutMs + std::max(kKeptAtMostMs, restMs) + 2 * kRoundMs) << "ask " << i;
		restMs = std::min(2 * restMs, kLongestRestMs);
	}
	// 4 asks the failure time apart, then 8, 16 and 30 minutes apart.
	EXPECT_EQ(askedAtMs.size(), 21u);
	EXPECT_EQ(reports, std::vector<std::string>{""});

	agent.silent = false;
	Round r{false, false};
	for (uint64_t waitedMs = 0; !r.asked && waitedMs <= kLongestRestMs + kTimeOutMs; waitedMs += kRoundMs)
		r = round();
	ASSERT_TRUE(r.asked) << "asked again within the longest rest";
	EXPECT_EQ(source.backoff().restingCount(), 0u) << "the answer ends the rest";
	EXPECT_EQ(reports.back(), "cpu: 45% \r\n");
	EXPECT_TRUE(round().asked) << "the next round asks at once";
	shown = nullptr;
}

// "invalid oid" for a text a MIB may yet make readable is kept its usual
// time; for one no MIB can (a blank in it) as long as a failure.
TEST_F(OidSourceTest, ATextThatCanNeverBeAnOidIsKeptAsLongAsAFailure)
{
	struct Case {
		const char* text;
		bool keptAsFailure;
	} cases[] = {
		{"1.3.6.1.2.1.25.2.3.1.6.bad index", true},
		{"1.3.6.1.2.1.25.2.3.1.6.\"3\"", true},
		{"noSuchName.0", false},
		{"1.3.6.1.2.1.1.5.x", false},
	};
	ref<CalcContext> context(new CalcContext(device.get(), nullptr, &services));
	for (const Case& c : cases) {
		std::optional<bool> failed;
		CalcValue answered;
		HeldCall held = source.readOid(*context, {CalcValue::ofText(c.text)}, false,
			[&](CalcValue v, bool f, uint64_t) {
				answered = std::move(v);
				failed = f;
			});
		EXPECT_EQ(answered.toText(), kInvalidOidText) << c.text;
		EXPECT_EQ(failed, c.keptAsFailure) << c.text;
	}
	EXPECT_EQ(agent.gets, 0);
}

TEST_F(OidSourceTest, AColumnIsAnArrayOfItsValues)
{
	for (uint32_t i : {1u, 2u, 5u})
		agent.objects[kIfDescr + Oid{i}] = snmptest::textVarbind(kIfDescr + Oid{i}, "if" + std::to_string(i));
	for (const char* name : {"oid_column", "oid_column_raw"}) {
		clock.advance(5000);
		CalcValue column = value(std::string(name) + R"(("1.3.6.1.2.1.2.2.1.2"))");
		ASSERT_EQ(column.array.size(), 3u) << name;
		EXPECT_EQ(column.array[0].toText(), "if1");
		EXPECT_EQ(column.array[2].toText(), "if5");
	}
	EXPECT_EQ(value(R"(oid_column("1..3"))").array.size(), 0u);
}

}  // namespace

// Each time a silent device's default label asks it again, one read goes to
// it and the label's other reads wait for that one, which times out for
// them all; the label and its rounds are as they were. Once the agent
// answers, the reads that waited go to it, and the label shows its values.
TEST_F(OidSourceLabelTest, ASilentDeviceAskedAgainIsSentOneRead)
{
	constexpr uint64_t kRoundMs = 10000;
	constexpr int kColumns = 3;  // the label's reads: processor loads, storage types and indexes
	std::vector<std::string> reports;
	ref<LabelTemplate> shown = silentDeviceLabel(kRoundMs, reports);
	// The requests each round that sent any sent, over a few asks.
	std::vector<int> sentPerAsk;
	while (sentPerAsk.size() < 4) {
		const int sent = agent.gets + agent.getNexts;
		clock.advance(kRoundMs);
		if (agent.gets + agent.getNexts != sent)
			sentPerAsk.push_back(agent.gets + agent.getNexts - sent);
	}
	EXPECT_EQ(sentPerAsk, (std::vector<int>{kColumns, 1, 1, 1}));
	EXPECT_EQ(reports, std::vector<std::string>{""});
	// The last ask's read is out, and the others wait for it.
	EXPECT_EQ(source.deviceReads().sentCount(), 1u);
	EXPECT_EQ(source.deviceReads().waitingCount(), size_t(kColumns - 1));

	agent.silent = false;
	int sent = agent.gets + agent.getNexts;
	while (agent.gets + agent.getNexts == sent) {
		clock.advance(kRoundMs);
		agent.deliverAll();
	}
	EXPECT_EQ(reports.back(), "cpu: 45% \r\n");
	EXPECT_FALSE(source.backoff().timedOutBefore({BADID, device->addresses.front(), kDeviceProfile}));
	shown = nullptr;
}
