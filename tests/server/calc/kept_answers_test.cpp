// What a context keeps of its answers: a device that answers no SNMP keeps
// a failed read for each of its label's reads, for minutes, so each is kept
// in few bytes; parameter lists that differ stay different answers.
#include <gtest/gtest.h>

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
	EXPECT_EQ(compiled->context->answerCount(), 5u);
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
	std::vector<ref<CalcContext>> contexts;
	for (size_t i = 0; i < kDevices; ++i)
		contexts.emplace_back(new CalcContext(nullptr, nullptr, &services));
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	for (ref<CalcContext>& context : contexts)
		for (const std::vector<CalcValue>& p : params)
			context->keepAnswer(reads, p, CalcValue::ofText(""), 300000);
	const size_t after = heapFigures().inUse;
	const size_t answers = kDevices * params.size();
	ASSERT_EQ(contexts.front()->answerCount(), params.size());
	// A map entry and its packed key; a copy of each parameter list and of
	// each answer took twice that.
	EXPECT_LE((after - before) / answers, 224u);
}
#endif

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
