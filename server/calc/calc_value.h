// CalcValue: every value the expression language produces or consumes, with
// its four conversions, the whole-number conversions the functions use, and
// the member-by-member key order of parameter lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum CalcValueKind : uint32_t { CALC_NONE = 0, CALC_TEXT = 1, CALC_NUMBER = 2, CALC_BOOL = 3, CALC_ARRAY = 4 };

// A plain value: only the member of its kind is meaningful, but copies carry
// all five, and kinds 0 and 3 read their members as stored.
class CalcValue {
public:
	CalcValue() = default;
	static CalcValue ofText(std::string text);
	static CalcValue ofNumber(double number);
	static CalcValue ofBool(bool flag);
	static CalcValue ofArray(std::vector<CalcValue> elements);

	double toNumber() const;
	bool toBool() const;
	std::string toText() const;
	std::vector<CalcValue> toArray() const;

	// The kind and the flag share a word: values are copied into every
	// call's parameters and answers while a device's reads wait.
	uint32_t kind = CALC_NONE;
	uint8_t boolean = 0;
	std::string text;
	double number = 0;
	std::vector<CalcValue> array;
};

// A value's size is bounded: a user function that joins its own result ten
// times, called in a chain, would otherwise take the server's memory. Both
// bounds count the whole value, the texts and elements of nested arrays too.
constexpr size_t kMaxCalcTextBytes = 1024 * 1024;  // the bytes of all its texts
constexpr size_t kMaxCalcArrayElements = 10000;    // all its elements
// The text values that stand for a value past a bound.
extern const char* const kCalcTextTooLongText;   // "text too long"
extern const char* const kCalcArrayTooLongText;  // "array too long"
// The text of the first bound that values, taken together, pass; nullptr
// when they are within both.
const char* calcValuesOverBound(const std::vector<CalcValue>& values);
// Replaces value by the text of the bound it passes; true when it did.
bool boundCalcValue(CalcValue& value);

// toNumber truncated toward zero to 32 bits, as unsigned (-1 is 4294967295);
// 4294967296 and above give 4294967295, below -2147483648 give 2147483647,
// and not-a-number gives 0.
uint32_t wholeNumber(double number);
// Truncated toward zero to an unsigned 64-bit number; not-a-number and
// anything not above 0 give 0, 2^64 and above the largest value.
uint64_t wholeNumber64(double number);

// Orders values as keys: kind, number, text (bytes), flag, then the arrays.
bool lessValues(const CalcValue& a, const CalcValue& b);
// Element by element over the shorter list; a proper prefix comes first.
bool lessValueLists(const std::vector<CalcValue>& a, const std::vector<CalcValue>& b);

// The values packed into a few bytes, for keeping lists as keys: two lists
// pack alike exactly when neither orders before the other (0 and -0 alike),
// except that not-a-number equals only itself. The bytes order keys
// consistently, not as lessValueLists does.
std::string packedValueList(const std::vector<CalcValue>& values);
