// The three expressions of a function probe decide its report, whichever of
// them waits for an answer, and their compiled forms outlive a run.
#include <gtest/gtest.h>

#include "platform/courier/runner.h"
#include "server/calc/function_probe.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class FunctionProbes : public CalcFixture {
protected:
	FunctionProbes() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~FunctionProbes() override { zt::setRunner(previous_); }

	struct Report {
		std::string problem = "none";
		bool ok = false;
		double value = -1;
	};
	// Starts the chain; its report lands in report.
	ref<RefObject> start(const FunctionProbeTexts& texts, Report& report)
	{
		return evaluateFunctionProbe(language, &holds, device.get(), texts,
			[&report](const std::string& p, bool o, double v) {
				report = Report{p, o, v};
			});
	}

	zt::ThinRunner runner;
	ExpressionHolds holds;

private:
	zt::ThinRunner* previous_;
};

TEST_F(FunctionProbes, ExpressionsDecideTheReport)
{
	struct Case {
		FunctionProbeTexts texts;
		std::string problem;
		bool ok;
		double value;
	} cases[] = {
		{{"1", "\"\"", "2 + 2"}, "", true, 4},
		{{"0", "\"\"", "2 + 2"}, "not available", false, 0},
		{{"1", "\"too hot\"", "2 + 2"}, "too hot", true, 0},
		{{"1 +", "\"\"", "2"}, "not available", false, 0},
		{{"1", "1 +", "2"}, "parse failed", true, 0},
	};
	for (const Case& c : cases) {
		Report report;
		ref<RefObject> chain = start(c.texts, report);
		EXPECT_EQ(report.problem, c.problem) << c.texts.available << " " << c.texts.error;
		EXPECT_EQ(report.ok, c.ok) << c.texts.available;
		EXPECT_EQ(report.value, c.value) << c.texts.available;
	}
}

TEST_F(FunctionProbes, AStepThatWaitsForItsAnswerIsHeardWhateverStepCameBefore)
{
	// Each waiting step reads the next of the agent's readings (1, then 7...)
	// and answers only when the answers are released; the others answer at once.
	const std::string waitsAvailable = R"(oid("1.1") > 0)", waitsError = R"(if(oid("1.2") > 0, "", "bad"))",
					  waitsValue = R"(oid("1.3"))";
	struct Case {
		const char* name;
		FunctionProbeTexts texts;
		std::vector<double> readings;
		double value;
	} cases[] = {
		{"only the error waits", {"1", waitsError, "4"}, {1}, 4},
		{"only the value waits", {"1", "\"\"", waitsValue}, {7}, 7},
		{"error and value wait", {"1", waitsError, waitsValue}, {1, 7}, 7},
		{"only the availability waits", {waitsAvailable, "\"\"", "4"}, {1}, 4},
		{"every step waits", {waitsAvailable, waitsError, waitsValue}, {1, 1, 7}, 7},
	};
	services.deferred = true;
	for (const Case& c : cases) {
		afterAnswerTime();
		services.readings = c.readings;
		Report report;
		ref<RefObject> chain = start(c.texts, report);
		for (int round = 0; round < 5 && !services.pending.empty(); round++)
			services.releaseAll();
		EXPECT_EQ(report.problem, "") << c.name;
		EXPECT_TRUE(report.ok) << c.name;
		EXPECT_EQ(report.value, c.value) << c.name;
	}
}

TEST_F(FunctionProbes, ARateSpansTwoRunsWithinAMinute)
{
	// A counter read at 100 and, ten seconds later, at 300.
	services.readings = {100, 300};
	const FunctionProbeTexts texts{"1", "\"\"", R"(rate(diff32(oid("1.3.6.1.2.1.2.2.1.10.1"))))"};
	Report first, second;
	ref<RefObject> run = start(texts, first);
	EXPECT_EQ(first.value, 0) << "no earlier reading";
	run = nullptr;
	clock.advance(10000);
	run = start(texts, second);
	EXPECT_EQ(second.problem, "");
	EXPECT_DOUBLE_EQ(second.value, 20) << "200 more in 10 s";

	// A minute after its last run the probe's expressions are let go.
	clock.advance(kFunctionProbeHoldMs);
	runner.step(false);
	EXPECT_EQ(holds.size(), 0u);
}

}  // namespace
}  // namespace calctest
