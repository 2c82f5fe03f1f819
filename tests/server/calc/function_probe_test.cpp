// The three expressions of a function probe decide its report.
#include <gtest/gtest.h>

#include "server/calc/function_probe.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

using FunctionProbes = CalcFixture;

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
		std::string problem = "none";
		bool ok = false;
		double value = -1;
		ref<RefObject> chain = evaluateFunctionProbe(language, device.get(), c.texts,
			[&](const std::string& p, bool o, double v) {
				problem = p;
				ok = o;
				value = v;
			});
		EXPECT_EQ(problem, c.problem) << c.texts.available << " " << c.texts.error;
		EXPECT_EQ(ok, c.ok) << c.texts.available;
		EXPECT_EQ(value, c.value) << c.texts.available;
	}
}

}  // namespace
}  // namespace calctest
