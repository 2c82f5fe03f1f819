// CalcValue conversions.
#include "server/calc/calc_value.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "server/calc/c_numbers.h"

CalcValue CalcValue::ofText(std::string text)
{
	CalcValue v;
	v.kind = CALC_TEXT;
	v.text = std::move(text);
	return v;
}

CalcValue CalcValue::ofNumber(double number)
{
	CalcValue v;
	v.kind = CALC_NUMBER;
	v.number = number;
	return v;
}

CalcValue CalcValue::ofBool(bool flag)
{
	CalcValue v;
	v.kind = CALC_BOOL;
	v.boolean = flag;
	return v;
}

CalcValue CalcValue::ofArray(std::vector<CalcValue> elements)
{
	CalcValue v;
	v.kind = CALC_ARRAY;
	v.array = std::move(elements);
	return v;
}

double CalcValue::toNumber() const
{
	switch (kind) {
	case CALC_BOOL:
		return boolean ? 1 : 0;
	case CALC_ARRAY:
		return array.empty() ? 0 : array.front().toNumber();
	case CALC_TEXT:
		return readCNumber(text);
	default:
		return number;
	}
}

bool CalcValue::toBool() const
{
	switch (kind) {
	case CALC_NUMBER:
		return number != 0;
	case CALC_ARRAY:
		return !array.empty() && array.front().toBool();
	case CALC_TEXT:
		if (strcasecmp(text.c_str(), "yes") == 0 || strcasecmp(text.c_str(), "true") == 0)
			return true;
		return toNumber() != 0;
	default:
		return boolean != 0;
	}
}

std::string CalcValue::toText() const
{
	switch (kind) {
	case CALC_BOOL:
		return boolean ? "true" : "false";
	case CALC_ARRAY: {
		std::string joined;
		for (const CalcValue& element : array) {
			// Leading empty elements leave no separator behind them.
			if (!joined.empty())
				joined += ", ";
			joined += element.toText();
		}
		return joined;
	}
	case CALC_NUMBER:
		return cNumberText(number);
	default:
		return text;
	}
}

std::vector<CalcValue> CalcValue::toArray() const
{
	if (kind == CALC_TEXT || kind == CALC_NUMBER || kind == CALC_BOOL)
		return {*this};
	return array;
}

const char* const kCalcTextTooLongText = "text too long";
const char* const kCalcArrayTooLongText = "array too long";

namespace {

// Adds the texts and elements of value to the counts, nested arrays with an
// own stack (a value nests as deep as it has elements); stops at the first
// bound passed and returns its text.
const char* tallyValue(const CalcValue& value, size_t& bytes, size_t& elements)
{
	// Every node's result is tallied as it completes, and most are a text or
	// a number: those need no stack.
	if (value.array.empty()) {
		bytes += value.text.size();
		return bytes > kMaxCalcTextBytes ? kCalcTextTooLongText : nullptr;
	}
	std::vector<const CalcValue*> todo{&value};
	while (!todo.empty()) {
		const CalcValue* v = todo.back();
		todo.pop_back();
		// Copies carry every member whatever their kind: all of them count.
		bytes += v->text.size();
		elements += v->array.size();
		if (elements > kMaxCalcArrayElements)
			return kCalcArrayTooLongText;
		if (bytes > kMaxCalcTextBytes)
			return kCalcTextTooLongText;
		for (const CalcValue& element : v->array)
			todo.push_back(&element);
	}
	return nullptr;
}

}  // namespace

const char* calcValuesOverBound(const std::vector<CalcValue>& values)
{
	size_t bytes = 0, elements = 0;
	for (const CalcValue& value : values)
		if (const char* over = tallyValue(value, bytes, elements))
			return over;
	return nullptr;
}

bool boundCalcValue(CalcValue& value)
{
	size_t bytes = 0, elements = 0;
	const char* over = tallyValue(value, bytes, elements);
	if (!over)
		return false;
	value = CalcValue::ofText(over);
	return true;
}

uint32_t wholeNumber(double number)
{
	if (std::isnan(number))
		return 0;
	if (number >= 4294967296.0)
		return 4294967295u;
	if (number < -2147483648.0)
		return 2147483647u;
	if (number < 0)
		return static_cast<uint32_t>(static_cast<int32_t>(number));
	return static_cast<uint32_t>(number);
}

uint64_t wholeNumber64(double number)
{
	if (std::isnan(number) || number <= 0)
		return 0;
	if (number >= 18446744073709551616.0)
		return UINT64_MAX;
	return static_cast<uint64_t>(number);
}

bool lessValues(const CalcValue& a, const CalcValue& b)
{
	if (a.kind != b.kind)
		return a.kind < b.kind;
	if (a.number != b.number)
		return a.number < b.number;
	if (a.text != b.text)
		return a.text < b.text;
	if (a.boolean != b.boolean)
		return a.boolean < b.boolean;
	return lessValueLists(a.array, b.array);
}

bool lessValueLists(const std::vector<CalcValue>& a, const std::vector<CalcValue>& b)
{
	size_t common = std::min(a.size(), b.size());
	for (size_t i = 0; i < common; ++i) {
		if (lessValues(a[i], b[i]))
			return true;
		if (lessValues(b[i], a[i]))
			return false;
	}
	return a.size() < b.size();
}

namespace {

void packCount(std::string& out, uint64_t count)
{
	// Seven bits a byte, the last byte without its top bit.
	while (count >= 0x80) {
		out.push_back(static_cast<char>(0x80 | (count & 0x7f)));
		count >>= 7;
	}
	out.push_back(static_cast<char>(count));
}

void packValues(std::string& out, const std::vector<CalcValue>& values);

// Kind, then which fields are set, then those fields: a value of a few
// bytes packs to a few bytes.
void packValue(std::string& out, const CalcValue& value)
{
	enum : uint8_t { kNumber = 1, kText = 2, kBoolean = 4, kArray = 8 };
	const uint8_t fields = (value.number != 0 ? kNumber : 0) | (value.text.empty() ? 0 : kText) |
		(value.boolean ? kBoolean : 0) | (value.array.empty() ? 0 : kArray);
	packCount(out, value.kind);
	out.push_back(static_cast<char>(fields));
	if (fields & kNumber) {
		double number = std::isnan(value.number) ? std::nan("") : value.number;
		char bytes[sizeof number];
		std::memcpy(bytes, &number, sizeof number);
		out.append(bytes, sizeof bytes);
	}
	if (fields & kText) {
		packCount(out, value.text.size());
		out.append(value.text);
	}
	if (fields & kBoolean)
		out.push_back(static_cast<char>(value.boolean));
	if (fields & kArray)
		packValues(out, value.array);
}

void packValues(std::string& out, const std::vector<CalcValue>& values)
{
	packCount(out, values.size());
	for (const CalcValue& value : values)
		packValue(out, value);
}

}  // namespace

std::string packedValueList(const std::vector<CalcValue>& values)
{
	std::string packed;
	packValues(packed, values);
	packed.shrink_to_fit();
	return packed;
}
