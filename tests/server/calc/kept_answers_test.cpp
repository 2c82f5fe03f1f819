// What a context keeps of its answers: a device that answers no SNMP keeps
// a failed read for each of its label's reads, for minutes, so each is kept
// in few bytes; parameter lists that differ stay different answers.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/calc/service_calcs.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

using KeptAnswers = CalcFixture;

// Reads as the built-in device label makes them of a silent device.
const char* const
	kSilentLabelReads = "concatenate(oid(\"1.3.6.1.2.1.1.5.0\"), oid(\"1.3.6.1.2.1.1.1.0\"), "
						"oid_column(\"1.3.6.1.2.1.25.3.3.1.2\"), oid_column_raw(\"1.3.6.1.2.1.25.2.3.1.2\", 600), "
						"oid(\"1.3.6.1.2.1.1.3.0\"))";

TEST_F(KeptAnswers, ASilentDeviceKeepsOneFailedAnswerPerRead)
{
	services.snmpFails = true;
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), kSilentLabelReads);
	next(*compiled);
	EXPECT_EQ(compiled->context()->answerCount(), 5u);
	EXPECT_EQ(services.calls, 5);
	clock.advance(299000);
	next(*compiled);
	EXPECT_EQ(services.calls, 5) << "failures are kept for their cache time";
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
TEST_F(KeptAnswers, AFailedReadIsKeptInFewBytes)
{
	OidCalc reads(false, false);
	const std::vector<std::vector<CalcValue>> params = {
		{CalcValue::ofText("1.3.6.1.2.1.1.5.0")},
		{CalcValue::ofText("1.3.6.1.2.1.1.1.0")},
		{CalcValue::ofText("1.3.6.1.2.1.25.3.3.1.2")},
		{CalcValue::ofText("1.3.6.1.2.1.25.2.3.1.2"), CalcValue::ofNumber(600)},
		{CalcValue::ofText("1.3.6.1.2.1.1.3.0")},
	};
	constexpr size_t kDevices = 400;
	std::vector<ref<CalcContext>> contexts = newContexts(kDevices);
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	for (ref<CalcContext>& context : contexts)
		for (const std::vector<CalcValue>& p : params)
			context->keepAnswer(reads, p, CalcValue::ofText(""), 300000);
	const size_t after = heapFigures().inUse;
	const size_t answers = kDevices * params.size();
	ASSERT_EQ(contexts.front()->answerCount(), params.size());
	// An element of the context's array: the parameter lists are kept once
	// for every context. A map entry with its own packed key took twice
	// that, a copy of each parameter list and of each answer four times; an
	// element with its key and its value apart some 54 bytes.
	EXPECT_LE((after - before) / answers, 48u);
}

// A failure that every silent device answers alike (the "invalid oid" of a
// storage entry it lacks) is kept once for all of them; a value that differs
// in the least stays its own.
TEST_F(KeptAnswers, AnAnswerThatContextsKeepAlikeIsKeptOnce)
{
	OidCalc reads(false, false);
	const std::vector<CalcValue> params = {CalcValue::ofText("1.3.6.1.2.1.25.2.3.1.6.bad index")};
	constexpr size_t kDevices = 400;
	std::vector<ref<CalcContext>> contexts = newContexts(kDevices);
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	for (ref<CalcContext>& context : contexts)
		context->keepAnswer(reads, params, CalcValue::ofText("invalid oid"), 300000);
	EXPECT_LE((heapFigures().inUse - before) / kDevices, 40u) << "an element of each context's array, three words";

	// Each differs from the first, which the others would share.
	const CalcValue kept[] = {CalcValue::ofNumber(0), CalcValue::ofNumber(-0.0), CalcValue::ofText("0"),
		CalcValue::ofArray({CalcValue::ofNumber(0)}), CalcValue::ofBool(false)};
	const std::vector<CalcValue> other = {CalcValue::ofText("1.3.6.1.2.1.25.2.3.1.5.bad index")};
	for (size_t i = 0; i < std::size(kept); ++i)
		contexts[i]->keepAnswer(reads, other, kept[i], 300000);
	for (size_t i = 0; i < std::size(kept); ++i) {
		const CalcValue* found = contexts[i]->findAnswer(reads, other);
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(found->kind, kept[i].kind) << i;
		EXPECT_EQ(found->toText(), kept[i].toText()) << i;
		EXPECT_EQ(std::signbit(found->number), std::signbit(kept[i].number)) << i;
		EXPECT_EQ(found->array.size(), kept[i].array.size()) << i;
	}
	EXPECT_EQ(contexts.back()->findAnswer(reads, params)->toText(), "invalid oid");
}

// What a silent device's default label leaves in the language once its
// round is over: its context with the kept failures, the label's compiled
// call and its result; no evaluation of the functions under it, and no room
// for the questions the round asked. Ten thousand drawn devices each hold
// this: a context and a compiled call of a few allocations, each found
// through a slot of a table rather than a tree node, and kept answers of
// three words each (some 900 bytes a device when the context held a life
// token, empty maps and vectors, the compiled call its evaluation apart and
// a kept answer four words).
TEST_F(KeptAnswers, ASilentDevicesLabelHoldsLittleBetweenRounds)
{
	services.snmpSilent = true;
	constexpr size_t kDevices = 200;
	std::vector<ref<RefObject>> devices = newDevices(kDevices);
	next(*language.compile(devices.front().get(), nullptr, "device_performance()"));  // the scripts parsed
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	std::vector<ref<CompiledExpr>> labels;
	for (size_t i = 1; i < kDevices; ++i) {
		labels.push_back(language.compile(devices[i].get(), nullptr, "device_performance()"));
		EXPECT_EQ(next(*labels.back()).toText(), "");
	}
	// The next round, past the few seconds the answers of the functions
	// under it are kept.
	clock.advance(10000);
	for (ref<CompiledExpr>& label : labels)
		EXPECT_EQ(next(*label).toText(), "");
	const size_t perDevice = (heapFigures().inUse - before) / (kDevices - 1);
	EXPECT_GT(labels.back()->context()->answerCount(), 0u);
	EXPECT_EQ(labels.back()->context()->functionEvaluationCount(), 0u);
	EXPECT_LE(perDevice, 580u);
}

// Between its rounds, a silent device's context keeps only what holds for
// minutes: its label's call and the failed reads under it. The answers of
// the functions under the call serve the other calls of the round and go
// with it: kept for their few seconds, they stayed until the label's next
// round, minutes later, a dozen of them in each of thousands of contexts.
TEST_F(KeptAnswers, ASilentDevicesRoundLeavesOnlyItsLongAnswers)
{
	services.snmpSilent = true;
	constexpr size_t kDevices = 200;
	std::vector<ref<RefObject>> devices = newDevices(kDevices);
	next(*language.compile(devices.front().get(), nullptr, "device_performance()"));  // the scripts parsed
	const size_t before = heapFigures().inUse;
	std::vector<ref<CompiledExpr>> labels;
	for (size_t i = 1; i < kDevices; ++i) {
		labels.push_back(language.compile(devices[i].get(), nullptr, "device_performance()"));
		EXPECT_EQ(next(*labels.back()).toText(), "");
	}
	const size_t perDevice = (heapFigures().inUse - before) / (kDevices - 1);
	// The call's own answer and the failed reads of the processor and
	// storage tables; 15 with those of the functions (805 bytes a device),
	// in an array that doubled (605).
	EXPECT_LE(labels.back()->context()->answerCount(), 6u);
	EXPECT_EQ(labels.back()->context()->functionEvaluationCount(), 0u);
	EXPECT_LE(perDevice, 580u);
	// The round's answers served it: each read went once.
	EXPECT_EQ(services.calls, int(5 * kDevices));
}

// Each bracket of a drawn device's label (its name, its performance, its
// services down) is an evaluation of its own, and between rounds it holds
// its result and its tree's root only: what it needs while it runs (the
// listeners, the paused run, the spare trees) goes when the run is over,
// and holding its context takes a bit (232 bytes a bracket when the
// evaluation kept room for them and a word for the holding).
TEST_F(KeptAnswers, ABracketHoldsLittleMoreThanItsResultBetweenRounds)
{
	constexpr size_t kDevices = 200;
	const char* const kBracket = "concatenate(\"a\", \"b\")";
	std::vector<ref<RefObject>> devices = newDevices(kDevices);
	std::vector<ref<CompiledExpr>> brackets;
	for (ref<RefObject>& device : devices)  // the device's context made
		brackets.push_back(language.compile(device.get(), nullptr, "0"));
	next(*language.compile(devices.front().get(), nullptr, kBracket));  // the text parsed
	const size_t before = heapFigures().inUse;
	for (size_t i = 1; i < kDevices; ++i) {
		brackets.push_back(language.compile(devices[i].get(), nullptr, kBracket));
		EXPECT_EQ(next(*brackets.back()).toText(), "ab");
	}
	EXPECT_LE((heapFigures().inUse - before) / (kDevices - 1), 196u);
}
#endif

// Every device asks the same reads: their parameter lists are kept once,
// whatever the number of contexts that keep an answer for them, and go with
// the last of those answers.
TEST_F(KeptAnswers, ContextsShareTheParameterListsOfTheirAnswers)
{
	ref<OidCalc> reads(new OidCalc(false, false));
	const std::vector<std::vector<CalcValue>> params = {
		{CalcValue::ofText("1.3.6.1.2.1.1.5.0")},
		{CalcValue::ofText("1.3.6.1.2.1.25.2.3.1.2"), CalcValue::ofNumber(600)},
		{CalcValue::ofText("1.3.6.1.2.1.25.2.3.1.2"), CalcValue::ofNumber(60)},
	};
	std::vector<ref<CalcContext>> contexts = newContexts(50);
	for (size_t i = 0; i < contexts.size(); ++i)
		for (const std::vector<CalcValue>& p : params)
			contexts[i]->keepAnswer(*reads, p, CalcValue::ofText(std::to_string(i)), 300000);
	EXPECT_EQ(reads->answerKeys().size(), params.size());
	for (size_t i : {0, 49}) {
		const CalcValue* kept = contexts[i]->findAnswer(*reads, params[1]);
		ASSERT_NE(kept, nullptr);
		EXPECT_EQ(kept->toText(), std::to_string(i)) << "each context its own answer";
	}
	contexts.resize(1);
	EXPECT_EQ(reads->answerKeys().size(), params.size());
	clock.advance(300000);
	EXPECT_EQ(contexts.front()->findAnswer(*reads, params[0]), nullptr);
	EXPECT_EQ(contexts.front()->answerCount(), 0u) << "swept";
	EXPECT_EQ(reads->answerKeys().size(), 0u) << "no answer holds a key any more";
}

// A calculation that went (a function defined anew) leaves answers that hold
// no more, and a calculation made since finds none of them.
TEST_F(KeptAnswers, AnswersOfACalculationThatWentHoldNoMore)
{
	ref<CalcContext> context(new CalcContext(nullptr, nullptr, &services));
	const std::vector<CalcValue> params = {CalcValue::ofText("1.3")};
	ref<OidCalc> reads(new OidCalc(false, false));
	context->keepAnswer(*reads, params, CalcValue::ofText("old"), 300000);
	ASSERT_NE(context->findAnswer(*reads, params), nullptr);
	reads = nullptr;
	EXPECT_EQ(context->answerCount(), 1u);
	context->forgetGoneFunctions();
	ref<OidCalc> again(new OidCalc(false, false));
	EXPECT_EQ(context->findAnswer(*again, params), nullptr);
	EXPECT_EQ(context->answerCount(), 0u);
}

TEST_F(KeptAnswers, ParameterListsThatDifferAreKeptApart)
{
	struct Case {
		const char* first;
		const char* second;
		int calls;
	} cases[] = {
		{"tal_command(\"1\")", "tal_command(1)", 2},
		{"ping(\"a\", \"b\")", "ping(\"ab\", \"\")", 2},
		{"ping(\"a\")", "ping(\"a\", \"\")", 2},
		{"tal_command(0)", "tal_command(-0)", 1},
		{"ping(\"a\", 1)", "ping(\"a\", 1.0)", 1},
	};
	for (const Case& c : cases) {
		services.calls = 0;
		ref<CompiledExpr> first = language.compile(device.get(), link.get(), c.first);
		ref<CompiledExpr> second = language.compile(device.get(), link.get(), c.second);
		const std::string firstValue = next(*first).toText();
		next(*second);
		EXPECT_EQ(services.calls, c.calls) << c.first << " then " << c.second;
		EXPECT_EQ(next(*first).toText(), firstValue) << c.first;
		afterAnswerTime();
	}
}

}  // namespace
}  // namespace calctest
