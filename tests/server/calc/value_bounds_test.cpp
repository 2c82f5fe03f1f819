// The bounds on one value: all texts of a value together, and all its
// elements, nested ones too; a value past one becomes the text that names it,
// and functions that would join values past them do not build the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

CalcValue texts(size_t count, size_t bytes)
{
	return CalcValue::ofArray(std::vector<CalcValue>(count, CalcValue::ofText(std::string(bytes, 't'))));
}

CalcValue nested(size_t outer, size_t inner)
{
	return CalcValue::ofArray(std::vector<CalcValue>(outer, texts(inner, 1)));
}

TEST(ValueBounds, AValuePastABoundBecomesTheTextThatNamesIt)
{
	const struct {
		const char* what;
		CalcValue value;
		const char* over;  // nullptr: within the bounds
	} cases[] = {
		{"text at the bound", CalcValue::ofText(std::string(kMaxCalcTextBytes, 'x')), nullptr},
		{"text past it", CalcValue::ofText(std::string(kMaxCalcTextBytes + 1, 'x')), kCalcTextTooLongText},
		{"texts of an array together", texts(3, kMaxCalcTextBytes / 2), kCalcTextTooLongText},
		{"elements at the bound", texts(kMaxCalcArrayElements, 0), nullptr},
		{"elements past it", texts(kMaxCalcArrayElements + 1, 0), kCalcArrayTooLongText},
		{"nested elements counted", nested(100, 99), nullptr},
		{"nested elements past it", nested(100, 100), kCalcArrayTooLongText},
		{"a number", CalcValue::ofNumber(1e300), nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(calcValuesOverBound({c.value}), c.over);
		CalcValue bounded = c.value;
		EXPECT_EQ(boundCalcValue(bounded), c.over != nullptr);
		if (c.over) {
			EXPECT_EQ(bounded.kind, CALC_TEXT);
			EXPECT_EQ(bounded.text, c.over);
		}
	}
	// Parameters count together.
	EXPECT_EQ(calcValuesOverBound({texts(1, kMaxCalcTextBytes / 2), texts(1, kMaxCalcTextBytes / 2 + 1)}),
		kCalcTextTooLongText);
}

class ValueBoundsInExpressions : public CalcFixture {
protected:
	// name(): concatenate of ten calls of inner().
	void tenTimes(const std::string& name, const std::string& inner, const char* join)
	{
		std::string code = std::string(join) + "(";
		for (int i = 0; i < (std::string(join) == "array" ? 20 : 10); i++)
			code += (i ? ", " : "") + inner + "()";
		language.defineFunction(name, code + ")");
	}
};

// User functions that multiply what they are given: each step is ten (or
// twenty) times the one before, and the chain stops at the bound instead of
// taking the server's memory.
TEST_F(ValueBoundsInExpressions, FunctionsThatMultiplyAValueStopAtTheBound)
{
	language.defineFunction("t0", "\"" + std::string(128, 'x') + "\"");
	language.defineFunction("a0", "1");
	for (int i = 1; i <= 6; i++) {
		tenTimes("t" + std::to_string(i), "t" + std::to_string(i - 1), "concatenate");
		tenTimes("a" + std::to_string(i), "a" + std::to_string(i - 1), "array");
	}
	const struct {
		const char* expression;
		std::string value;
	} cases[] = {
		{"string_size(t3())", "128000"},
		{"t4()", kCalcTextTooLongText},
		// The bound's text is a text like any other: joining it goes on.
		{"string_size(t5())", "130"},
		{"string_size(t6())", "1300"},
		{"array_size(a3())", "20"},
		{"a4()", kCalcArrayTooLongText},
		{"string_size(concatenate(t3(), t3(), t3(), t3(), t3(), t3(), t3(), t3(), t3()))", "13"},
		{"array(a3(), a3())", kCalcArrayTooLongText},
	};
	for (const auto& c : cases)
		EXPECT_EQ(valueText(c.expression), c.value) << c.expression;
}

}  // namespace
}  // namespace calctest
