// Label templates: how a text splits into literal and expression parts, when
// a template reports (once, on change, before a slow value arrives), and the
// Interface variables of a link's label.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/schema/common.h"
#include "base/schema/snmp_types.h"
#include "base/schema/talmor_types.h"
#include "common/msgmap/map_services.h"
#include "platform/bedrock/sanitizers.h"
#include "platform/courier/runner.h"
#include "server/app/heap_return.h"
#include "server/labels/label_template.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class LabelTemplates : public CalcFixture {
protected:
	LabelTemplates() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~LabelTemplates() override { zt::setRunner(previous_); }

	// A template whose reports go to `reports`.
	ref<LabelTemplate> label(const std::string& text, uint32_t refreshMs = 0)
	{
		return new LabelTemplate(language, text, refreshMs, &rounds, device.get(), nullptr,
			[this](const std::string& shown) { reports.push_back(shown); });
	}

	zt::ThinRunner runner;
	LabelRounds rounds;
	std::vector<std::string> reports;

private:
	zt::ThinRunner* previous_;
};

TEST_F(LabelTemplates, TextSplitsIntoLiteralsAndExpressions)
{
	struct Case {
		const char* text;
		const char* shown;
		size_t expressions;
	};
	const Case cases[] = {
		{"[1 + 1]", "2", 1},
		{"[1 +]", "[1 +]", 0},
		{"a [string_size(\"x]y\")] b", "a 3 b", 1},
		{"[if(1, \"]yes\", \"no\")]", "]yes", 1},
		{"Device [Device.Name", "Device [Device.Name", 0},
		{"Device [Device.Name] ([Device.Type])", "Device [Device.Name] ([Device.Type])", 0},
		{"[1][2]\\[3]", "12\\3", 3},
		{"", "", 0},
	};
	for (const Case& c : cases) {
		reports.clear();
		ref<LabelTemplate> shown = label(c.text);
		EXPECT_EQ(shown->expressionCount(), c.expressions) << c.text;
		EXPECT_TRUE(reports.empty()) << "the first round waits for the main loop";
		clock.advance(0);
		EXPECT_EQ(reports, std::vector<std::string>{c.shown}) << c.text;
	}
}

TEST_F(LabelTemplates, ARefreshingLabelReportsOnlyWhenItsTextChanges)
{
	services.readings = {5, 5, 7, 7, 7};
	ref<LabelTemplate> load = label("load [oid(\"1.3.6.1.2.1.25.3.3.1.2.1\")]%", 10000);
	ref<LabelTemplate> fixed = label("Device [Device.Name]", 10000);
	// Rounds at 0, 10, 20, 30 and 40 s.
	for (int round = 0; round < 4; ++round)
		clock.advance(10000);
	EXPECT_EQ(services.calls, 5);
	EXPECT_EQ(reports, (std::vector<std::string>{"load 5%", "Device [Device.Name]", "load 7%"}));
}

// Values that change but join to the same text report nothing.
TEST_F(LabelTemplates, ValuesThatJoinToTheSameTextReportNothing)
{
	services.readings = {1, 23, 12, 3, 4, 5};
	ref<LabelTemplate> joined = label("[oid(\"1.3.6.1.2.1.1.3.0\")][oid(\"1.3.6.1.2.1.1.5.0\")]", 10000);
	// Rounds at 0, 10 and 20 s.
	for (int round = 0; round < 2; ++round)
		clock.advance(10000);
	EXPECT_EQ(reports, (std::vector<std::string>{"123", "45"}));
}

// While a round's values come, the text reported last is the label's text
// until the round reports the new one.
TEST_F(LabelTemplates, TheReportedTextHoldsUntilTheRoundReports)
{
	services.deferred = true;
	services.readings = {1, 2, 3, 4};
	ref<LabelTemplate> pair = label("[oid(\"1.3.6.1.2.1.1.3.0\")]-[oid(\"1.3.6.1.2.1.1.5.0\")]", 10000);
	EXPECT_FALSE(pair->reported());
	EXPECT_EQ(pair->reportedText(), "");
	clock.advance(0);
	EXPECT_EQ(pair->reportedText(), "-") << "its literal parts";
	services.releaseAll();
	EXPECT_EQ(pair->reportedText(), "1-2");
	clock.advance(10000);
	ASSERT_EQ(services.pending.size(), 2u);
	std::function<void()> first = services.pending.front();
	services.pending.erase(services.pending.begin());
	first();
	EXPECT_EQ(pair->reportedText(), "1-2") << "one value of two came";
	services.releaseAll();
	EXPECT_EQ(pair->reportedText(), "3-4");
	EXPECT_EQ(reports, (std::vector<std::string>{"-", "1-2", "3-4"}));
}

// Labels of one text share its split, which goes with the last of them. A
// bracket that did not parse when a label was made stays literal in it; a
// label made after its function was defined evaluates it.
TEST_F(LabelTemplates, LabelsOfOneTextShareItsSplit)
{
	LabelTexts texts;
	ref<LabelText> split = texts.split(language, "[later()] and [1 + 1]");
	EXPECT_EQ(texts.split(language, "[later()] and [1 + 1]").get(), split.get());
	EXPECT_NE(texts.split(language, "[1 + 1]").get(), split.get());
	EXPECT_EQ(texts.liveTexts(), 1u) << "the other text went with its last holder";
	auto labelOf = [&](ref<LabelText> text) {
		return ref<LabelTemplate>(new LabelTemplate(language, std::move(text), 0, &rounds, device.get(), nullptr,
			[this](const std::string& shown) { reports.push_back(shown); }));
	};
	ref<LabelTemplate> before = labelOf(split);
	clock.advance(0);
	language.defineFunction("later", "7");
	ref<LabelTemplate> after = labelOf(split);
	clock.advance(0);
	EXPECT_EQ(reports, (std::vector<std::string>{"[later()] and 2", "7 and 2"}));
	EXPECT_EQ(before->expressionCount(), 1u);
	EXPECT_EQ(after->expressionCount(), 2u);
	split = nullptr;
	before = nullptr;
	EXPECT_EQ(texts.liveTexts(), 1u);
	after = nullptr;
	EXPECT_EQ(texts.liveTexts(), 0u);
}

// The literal parts show before a slow value; the value reports again.
TEST_F(LabelTemplates, ASlowValueFollowsTheLiteralParts)
{
	services.deferred = true;
	services.readings = {42};
	ref<LabelTemplate> uptime = label("up [oid(\"1.3.6.1.2.1.1.3.0\")] s", 10000);
	clock.advance(0);
	EXPECT_EQ(reports, std::vector<std::string>{"up  s"});
	services.releaseAll();
	EXPECT_EQ(reports, (std::vector<std::string>{"up  s", "up 42 s"}));
}

TEST_F(LabelTemplates, ADroppedTemplateReportsNothing)
{
	services.deferred = true;
	ref<LabelTemplate> dropped = label("[oid(\"1.3.6.1.2.1.1.3.0\")]");
	clock.advance(0);
	dropped = nullptr;
	services.releaseAll();
	EXPECT_TRUE(reports.empty());
}

// A device whose SNMP reads fail: the first round asks, and while the
// failures are kept a round starts no evaluation at all, since every value
// the label shows still holds; between rounds the label's evaluations hold
// no states. Once the failures are old, the device is asked again.
TEST_F(LabelTemplates, ASilentDevicesLabelIsWorkedOutOncePerKeptFailure)
{
	services.snmpFails = true;
	const size_t statesBefore = CalcState::liveStates();
	ref<LabelTemplate> shown = label("[device_performance()]|[cpu_mem_disk()]|", 10000);
	clock.advance(0);
	const int asked = services.calls;
	EXPECT_GT(asked, 0);
	EXPECT_EQ(CalcState::liveStates(), statesBefore);
	// The first refresh asks cpu_mem_disk() once more for the label itself:
	// the first round's answer was for device_performance(), which called it.
	clock.advance(10000);
	const uint64_t runs = CalcState::runsStarted();
	// The rounds from 20 s to 290 s, before the failures' 300 s are out.
	for (uint64_t atMs = 20000; atMs < 300000; atMs += 10000) {
		clock.advance(10000);
		EXPECT_EQ(CalcState::liveStates(), statesBefore);
	}
	EXPECT_EQ(services.calls, asked) << "a failed read is not asked again while it is kept";
	EXPECT_EQ(CalcState::runsStarted() - runs, 0u) << "a round ran a value that still held";
	// The rounds to 380 s: the failures are out by 375 s (their 300 s and a
	// part of a quarter more that depends on the context), and the reads
	// failed anew are kept another 300 s.
	for (uint64_t atMs = 300000; atMs <= 380000; atMs += 10000)
		clock.advance(10000);
	EXPECT_EQ(services.calls, 2 * asked);
	// The fake's failed column still lists its loads.
	EXPECT_EQ(reports, std::vector<std::string>{"cpu: 45% \r\n|cpu: 45% |"});
}

// Many labels whose values hold (a silent device's kept failures): their
// rounds start no evaluation, and they wait for them behind one timer.
TEST_F(LabelTemplates, ManyLabelsWhoseValuesHoldRunNothingAndShareOneTimer)
{
	constexpr size_t kLabels = 40;
	services.snmpFails = true;
	std::vector<ref<LabelTemplate>> labels;
	for (size_t i = 0; i < kLabels; ++i)
		labels.push_back(label("[device_performance()] " + std::to_string(i), 10000));
	clock.advance(0);
	clock.advance(10000);
	const uint64_t runs = CalcState::runsStarted();
	for (int round = 0; round < 20; ++round)
		clock.advance(10000);
	EXPECT_EQ(CalcState::runsStarted() - runs, 0u);
	EXPECT_EQ(runner.armedTimers(), 1u);
	EXPECT_EQ(reports.size(), kLabels) << "each label reported its text once";
}

// A device that never answers: the label waits for its first round, and no
// later refresh asks again while it waits.
TEST_F(LabelTemplates, AWaitingLabelStartsNoOtherRound)
{
	services.neverAnswers = true;
	ref<LabelTemplate> shown = label("[device_performance()]", 10000);
	clock.advance(0);
	const int asked = services.calls;
	EXPECT_GT(asked, 0);
	for (int round = 0; round < 10; ++round)
		clock.advance(10000);
	EXPECT_EQ(services.calls, asked);
	EXPECT_EQ(services.heldAnswers, asked);
	shown = nullptr;
}

// A store of many drawn devices starts their labels at once: no more rounds
// run than the rounds allow, each of them holding its waiting reads, and
// the others show their literal parts meanwhile and run in turn as the
// running ones end.
TEST_F(LabelTemplates, NoMoreLabelsWaitForAnswersAtOnceThanTheRoundsAllow)
{
	constexpr size_t kLabels = LabelRounds::kRoundsRunning + 20;
	services.deferred = true;
	services.readings.assign(kLabels, 1);
	std::vector<ref<LabelTemplate>> labels;
	// Reads of different OIDs, so that no two share a call in flight.
	for (size_t i = 0; i < kLabels; ++i)
		labels.push_back(label("up [oid(\"1.3.6.1.2.1.1.3." + std::to_string(i) + "\")] s", 10000));
	clock.advance(0);
	EXPECT_EQ(size_t(services.calls), LabelRounds::kRoundsRunning);
	EXPECT_EQ(rounds.roundsWaiting(), kLabels - LabelRounds::kRoundsRunning);
	EXPECT_EQ(reports.size(), kLabels) << "every label showed its literal parts";
	services.releaseAll();
	EXPECT_EQ(size_t(services.calls), LabelRounds::kRoundsRunning) << "the next rounds wait for the loop's turn";
	clock.advance(0);
	EXPECT_EQ(size_t(services.calls), kLabels);
	EXPECT_EQ(rounds.roundsWaiting(), 0u);
	services.releaseAll();
	EXPECT_EQ(rounds.roundsRunning(), 0u);
	EXPECT_EQ(std::count(reports.begin(), reports.end(), "up 1 s"), std::ptrdiff_t(kLabels));
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// A store of a thousand drawn devices that answer no SNMP starts their
// default labels: the first rounds that run at once ask enough reads to keep
// every request the server may have out with the router's client busy (the
// others would only wait behind them), and hold little while they wait.
// Five hundred rounds at once held some 7 MB here, most of them waiting
// behind the others' reads.
TEST_F(LabelTemplates, SilentDevicesFirstRoundsKeepTheSnmpClientBusyAndHoldLittle)
{
	constexpr size_t kDevices = 1000;
	services.neverAnswers = true;
	std::vector<ref<RefObject>> devices = newDevices(kDevices);
	std::vector<ref<LabelTemplate>> labels;
	for (const ref<RefObject>& device : devices)
		labels.push_back(new LabelTemplate(language, "[device_performance()]", 10000, &rounds, device.get(), nullptr,
			[](const std::string&) {}));
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	clock.advance(0);  // the first rounds run
	const size_t held = heapFigures().inUse - before;
	EXPECT_GE(size_t(services.calls), ChannelSnmpSender::kInFlight) << rounds.roundsRunning() << " rounds running";
	EXPECT_GT(rounds.roundsWaiting(), 0u);
	EXPECT_LE(held, size_t(3) << 20) << rounds.roundsRunning() << " rounds running, " << services.calls << " reads";
}

// Drawn devices that answer no SNMP, each with the default device label:
// before its first round a label holds its text's places only, and once it
// is over its values' texts and its device's kept failures, and no
// evaluation: the label compiles its expression when it must run.
TEST_F(LabelTemplates, SilentDevicesLabelsHoldNoEvaluationBeforeOrBetweenRounds)
{
	constexpr size_t kDevices = 400;
	const std::string kDefaultLabel = "[Device.Name]\r\n[device_performance()][Device.ServicesDown]";
	services.snmpFails = true;
	LabelTexts texts;
	std::vector<ref<RefObject>> devices = newDevices(kDevices + 1);
	ref<LabelTemplate> first(new LabelTemplate(language, texts.split(language, kDefaultLabel), 10000, &rounds,
		devices.back().get(), nullptr, [](const std::string&) {}));
	clock.advance(0);  // the scripts parsed, the text split
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	const int callsBefore = services.calls;
	std::vector<ref<LabelTemplate>> labels;
	for (size_t i = 0; i < kDevices; ++i)
		labels.push_back(new LabelTemplate(language, texts.split(language, kDefaultLabel), 10000, &rounds,
			devices[i].get(), nullptr, [](const std::string&) {}));
	// Waiting for their first round, as most of a large store's labels do
	// when it starts, behind the rounds running: the labels and their
	// values' places (612 bytes when each compiled its expression at once,
	// with its device's context).
	EXPECT_LE((heapFigures().inUse - before) / kDevices, 330u);
	clock.advance(0);
	const size_t perDevice = (heapFigures().inUse - before) / kDevices;
	const int asked = services.calls - callsBefore;
	EXPECT_EQ(asked % int(kDevices), 0) << "each label asked the same reads";
	// The label with its values, the device's context with its failures
	// (762 bytes when each label held its compiled expression).
	EXPECT_LE(perDevice, 660u);
	// Rounds while the failures hold run nothing; once they ran out, each
	// label's expression runs again and asks its reads again.
	const uint64_t runs = CalcState::runsStarted();
	for (int round = 0; round < 3; ++round)
		clock.advance(10000);
	EXPECT_EQ(CalcState::runsStarted(), runs);
	clock.advance(600000);
	EXPECT_GE(services.calls - callsBefore, 2 * asked);
	EXPECT_EQ(labels.front()->reportedText(), "[Device.Name]\r\ncpu: 45% \r\n[Device.ServicesDown]");
}
#endif

// A device that answers: each round shows its new loads, as the reads are
// kept only their 5 s.
TEST_F(LabelTemplates, AnAnsweringDevicesLabelFollowsItsValues)
{
	services.columns = {{10, 20}, {30, 50}, {70, 70}};
	ref<LabelTemplate> shown = label("cpu [cpu_usage()]%", 10000);
	clock.advance(0);
	clock.advance(10000);
	clock.advance(10000);
	EXPECT_EQ(reports, (std::vector<std::string>{"cpu 15%", "cpu 40%", "cpu 70%"}));
}

// Two labels of one device showing one text share its evaluation: when one
// of them works it out again, the other does not keep its old value for good.
TEST_F(LabelTemplates, LabelsSharingAnEvaluationBothFollowItsValues)
{
	for (int reading = 1; reading <= 40; ++reading)
		services.readings.push_back(reading);
	const std::string text = "[oid(\"1.3.6.1.2.1.25.3.3.1.2.1\", 60)]";
	std::vector<std::string> first, second;
	auto made = [&](std::vector<std::string>& into) {
		return ref<LabelTemplate>(new LabelTemplate(language, text, 10000, &rounds, device.get(), nullptr,
			[&into](const std::string& shown) { into.push_back(shown); }));
	};
	ref<LabelTemplate> one = made(first);
	clock.advance(5000);
	ref<LabelTemplate> other = made(second);
	for (int step = 0; step < 60; ++step)
		clock.advance(5000);
	ASSERT_GE(first.size(), 4u) << "the value is read again as each kept answer runs out";
	EXPECT_EQ(second.back(), first.back());
	EXPECT_GE(second.size() + 1, first.size()) << "the later label follows the values as the first does";
}

// A link's label: the Interface variables of the router's interface when the
// link has one, else of its SNMP row; untouched while the link is unknown.
class LinkLabels : public LabelTemplates {
protected:
	LinkLabels()
	{
		row->name = "ether1 (2)";
		row->inOctetsRate = 2500000;
		router->name = "ether2";
		router->disabled = false;
	}

	ref<LabelTemplate> linkLabel(const std::string& text, std::optional<LinkInterface> interface,
		uint32_t refreshMs = 0)
	{
		ref<LabelTemplate> shown = new LabelTemplate(language, text, refreshMs, &rounds, device.get(), link.get(),
			[this](const std::string& text) { reports.push_back(text); });
		shown->expandLinkInterface(vars, [this, interface](RefObject& asked) {
			EXPECT_EQ(&asked, link.get());
			return interface;
		});
		return shown;
	}

	Common common;  // the registry, whose types the variables read
	MapServices noMaps;
	TemplateVars vars{noMaps, [] { return 0u; }};
	ref<SnmpInterface> row{new SnmpInterface};
	ref<TalmorInterface> router{new TalmorInterface};
};

TEST_F(LinkLabels, ShowTheInterfaceOfTheLink)
{
	const std::string text = "[Interface.Name] [Interface.AdminStatus] [Interface.InBitRate] [1 + 1]";
	struct Case {
		const char* what;
		std::optional<LinkInterface> interface;
		const char* shown;
	};
	const Case cases[] = {
		{"SNMP row", LinkInterface{nullptr, row.get()}, "ether1 (2) 0 2.5 Mbps 2"},
		{"router interface", LinkInterface{router.get(), row.get()}, "ether2 enabled 0 bps 2"},
		{"no interface", LinkInterface{}, "? ? ? 2"},
		{"link not in its map", std::nullopt, "[Interface.Name] [Interface.AdminStatus] [Interface.InBitRate] 2"},
	};
	for (const Case& c : cases) {
		reports.clear();
		ref<LabelTemplate> shown = linkLabel(text, c.interface);
		clock.advance(0);
		EXPECT_EQ(reports, std::vector<std::string>{c.shown}) << c.what;
	}
}

// The variables are read at each round: a new rate reports again.
TEST_F(LinkLabels, ARefreshingLinkLabelFollowsItsInterface)
{
	ref<LabelTemplate> shown = linkLabel("in [Interface.InBitRate]", LinkInterface{nullptr, row.get()}, 10000);
	clock.advance(0);
	clock.advance(10000);
	row->inOctetsRate = 1500;
	clock.advance(10000);
	EXPECT_EQ(reports, (std::vector<std::string>{"in 2.5 Mbps", "in 1.5 kbps"}));
}

// A refreshing label takes an edit of the functions it calls at its next
// round, though its values held for minutes: a changed code, a removed or
// renamed function ("parse failed"), and a function added after the label
// was drawn (its bracket, literal until then, evaluates). Its other values
// hold on: an edit of a function they do not run changes nothing of theirs.
TEST_F(LabelTemplates, ARefreshingLabelTakesEditsOfItsFunctionsAtItsNextRound)
{
	language.defineFunction("z", "1");
	language.defineFunction("r", "2");
	language.defineFunction("other", "3");
	language.defineFunction("calm", "4");
	ref<LabelTemplate> shown = label("[z()]|[r()]|[q()]|[s()]|[calm()]", 10000);
	clock.advance(0);
	EXPECT_EQ(shown->reportedText(), "1|2|[q()]|[s()]|4");
	// Values that hold and run no edited function are not evaluated again.
	language.defineFunction("other", "5");
	const uint64_t runs = CalcState::runsStarted();
	clock.advance(10000);
	EXPECT_EQ(CalcState::runsStarted(), runs);
	struct Case {
		const char* what;
		std::function<void()> edit;
		const char* shown;
	};
	const Case cases[] = {
		{"code changed", [&] { language.defineFunction("z", "6"); }, "6|2|[q()]|[s()]|4"},
		{"added after the label", [&] { language.defineFunction("q", "7"); }, "6|2|7|[s()]|4"},
		{"renamed",
			[&] {
				language.undefineFunction("r");
				language.defineFunction("s", "2");
			},
			"6|parse failed|7|2|4"},
		{"removed", [&] { language.undefineFunction("z"); }, "parse failed|parse failed|7|2|4"},
	};
	for (const Case& c : cases) {
		c.edit();
		clock.advance(10000);
		EXPECT_EQ(shown->reportedText(), c.shown) << c.what;
	}
}

}  // namespace
}  // namespace calctest
