// The native functions of the language and their table. Natives never fail:
// bad input yields 0, -1, an empty text or a text such as "bad index".
#include <cmath>

#include "base/convert/time_convertors.h"
#include "server/calc/basic_calcs.h"
#include "server/calc/builtins.h"
#include "server/calc/context_calcs.h"
#include "server/calc/counter_calcs.h"
#include "server/calc/service_calcs.h"

namespace {

using Params = std::vector<CalcValue>;

// Computes the built-in functions of the expression language and lists them by name for it. A
// native is a plain function that reads its arguments from p and writes its answer into r, in the
// field that fits the result kind of its table row. The natives index p without testing its size,
// so a row's minimum count must cover the arguments its native reads unconditionally; optional
// ones are tested first. nativeFunctions turns the table rows into calculation objects, then
// appends the functions that have calculation classes of their own, such as counters, SNMP reads
// and ping.
void concatenate(CalcValue& r, const Params& p)
{
	for (const CalcValue& v : p)
		r.text += v.toText();
}

void logicalOr(CalcValue& r, const Params& p)
{
	// Accumulates into r.boolean without setting it first, so r must arrive with it at 0.
	for (const CalcValue& v : p)
		r.boolean |= v.toBool();
}

void logicalAnd(CalcValue& r, const Params& p)
{
	// The loop can only clear this, so it has to start as true.
	r.boolean = 1;
	for (const CalcValue& v : p)
		r.boolean &= v.toBool();
}

void logicalNot(CalcValue& r, const Params& p) { r.boolean = !p[0].toBool(); }
// The chosen branch comes back as text even when it was a number; scripts such as hdd_usage go on
// to calculate with that text.
void ifElse(CalcValue& r, const Params& p) { r.text = p[0].toBool() ? p[1].toText() : p[2].toText(); }
void bitrate(CalcValue& r, const Params& p)
{
	r.text = bitrateToText(static_cast<double>(wholeNumber64(p[0].toNumber())));
}
void bytes(CalcValue& r, const Params& p) { r.text = bytesToText(wholeNumber64(p[0].toNumber())); }
// An argument that is itself an array stays one nested element; nothing is flattened.
void array(CalcValue& r, const Params& p) { r.array = p; }

void arrayFind(CalcValue& r, const Params& p)
{
	std::string wanted = p[1].toText();
	Params elements = p[0].toArray();
	// Stays -1 unless an element matches; the storage scripts test for a result below 0 to detect
	// a missing entry. Elements are compared by their text, and the first of several equal ones
	// wins.
	r.number = -1;
	for (size_t i = 0; i < elements.size(); ++i)
		if (elements[i].toText() == wanted) {
			r.number = static_cast<double>(i);
			return;
		}
}

void arrayElement(CalcValue& r, const Params& p)
{
	Params elements = p[0].toArray();
	// The fraction is dropped, so 1.9 reads element 1 and -0.5 reads element 0. The range is
	// tested on the double, before the cast, because casting a negative or oversized double to
	// size_t is undefined; not-a-number fails both comparisons and ends as "bad index".
	double index = std::trunc(p[1].toNumber());
	if (index >= 0 && index < static_cast<double>(elements.size()))
		r = elements[static_cast<size_t>(index)];
	else
		r = CalcValue::ofText("bad index");
}

void arraySize(CalcValue& r, const Params& p) { r.number = static_cast<double>(p[0].toArray().size()); }
// Counts bytes, so a character that takes two bytes in UTF-8 counts as 2.
void stringSize(CalcValue& r, const Params& p) { r.number = static_cast<double>(p[0].toText().size()); }

// Byte order, -1, 0 or 1, as the function's description promises.
void stringCompare(CalcValue& r, const Params& p)
{
	int order = p[0].toText().compare(p[1].toText());
	// compare promises only the sign of its result, so the value is reduced to -1, 0 or 1.
	r.number = order < 0 ? -1 : order > 0 ? 1 : 0;
}

void stringFind(CalcValue& r, const Params& p)
{
	uint32_t offset = p.size() > 2 ? wholeNumber(p[2].toNumber()) : 0;
	size_t at = p[0].toText().find(p[1].toText(), offset);
	// A miss gives 4294967295, not the -1 of array_find, and so does an offset beyond the end of
	// the text. Searching "abcabc" for "b" from offset 2 gives 4, counted from the start of the
	// text and not from the offset.
	r.number = at == std::string::npos ? 4294967295.0 : static_cast<double>(static_cast<uint32_t>(at));
}

void stringSubstring(CalcValue& r, const Params& p)
{
	std::string s = p[0].toText();
	uint32_t position = p.size() > 1 ? wholeNumber(p[1].toNumber()) : 0;
	// Without a third argument the length is the largest 32-bit value, which substr cuts down to
	// what is left of the text.
	uint32_t length = p.size() > 2 ? wholeNumber(p[2].toNumber()) : 4294967295u;
	// substr throws when the position lies past the end, so such a position leaves r.text as it
	// was. A position equal to the size is allowed and gives an empty text; "abcdef" with 2 and 3
	// gives "cde".
	if (position <= s.size())
		r.text = s.substr(position, length);
}

double sumOf(const Params& elements)
{
	double sum = 0;
	for (const CalcValue& v : elements)
		sum += v.toNumber();
	return sum;
}

void average(CalcValue& r, const Params& p)
{
	Params elements = p[0].toArray();
	// The empty case is answered apart because 0 / 0 would give not-a-number.
	r.number = elements.empty() ? 0 : sumOf(elements) / static_cast<double>(elements.size());
}

void sum(CalcValue& r, const Params& p) { r.number = sumOf(p[0].toArray()); }

// The running value starts from the first element, so arrays whose values
// all lie beyond a fixed start are answered right.
template <class Better>
void extreme(CalcValue& r, const Params& p, Better better)
{
	Params elements = p[0].toArray();
	// This is the answer for an empty array.
	r.number = 0;
	for (size_t i = 0; i < elements.size(); ++i) {
		double v = elements[i].toNumber();
		// For the maximum of -5 and -3, the first pass takes -5 and the second replaces it with
		// -3. A not-a-number in first place stays, since no comparison with it holds; a later one
		// is passed over for the same reason.
		if (i == 0 || better(v, r.number))
			r.number = v;
	}
}

void maximum(CalcValue& r, const Params& p)
{
	extreme(r, p, [](double a, double b) { return a > b; });
}
void minimum(CalcValue& r, const Params& p)
{
	extreme(r, p, [](double a, double b) { return a < b; });
}

// Halves go toward zero and the rest to the nearest whole number, the same
// way on both sides of zero (2.5 gives 2, 2.7 gives 3, -2.7 gives -3).
// Not-a-number gives 0; numbers beyond 32 bits are rounded the same way.
void roundNumber(CalcValue& r, const Params& p)
{
	double x = p[0].toNumber();
	if (std::isnan(x)) {
		r.number = 0;
		return;
	}
	// t is x without its fraction, so at most one of the two differences is positive. For -2.7, t
	// is -2 and t - x is 0.7, which moves t to -3. An infinite x makes both differences
	// not-a-number, neither test holds, and it stays infinite.
	double t = std::trunc(x);
	if (x - t > 0.5)
		t += 1;
	else if (t - x > 0.5)
		t -= 1;
	r.number = t + 0.0;  // no negative zero: -0.4 gives 0
}

struct NativeRow {
	const char* name;
	// Null selects RandomCalc in nativeFunctions; the result kind and both counts are then unused.
	CalcNative native;
	CalcValueKind result;
	uint32_t min;
	int32_t max;
	const char* description;
};

const NativeRow kImmediateRows[] = {
	{"concatenate", concatenate, CALC_TEXT, 2, 10, "concatenates two or more strings"},
	{"or", logicalOr, CALC_BOOL, 2, 10, "logical or"},
	{"and", logicalAnd, CALC_BOOL, 2, 10, "logical and"},
	{"not", logicalNot, CALC_BOOL, 1, -1, "logical not"},
	{"if", ifElse, CALC_TEXT, 3, -1,
		"first parameter - condition, second - returned if condition yields logical true, third - returned "
		"otherwise"},
	{"bitrate", bitrate, CALC_TEXT, 1, -1, "formats number as bitrate"},
	{"bytes", bytes, CALC_TEXT, 1, -1, "formats number as bytes"},
	{"array", array, CALC_ARRAY, 1, 20, "returns array of given arguments"},
	{"array_find", arrayFind, CALC_NUMBER, 2, -1,
		"returns array index from element that match criteria or -1. First parameter - array, second - item "
		"to search for"},
	{"array_element", arrayElement, CALC_NONE, 2, -1,
		"return array element with given index. First parameter - array, second - index"},
	{"array_size", arraySize, CALC_NUMBER, 1, -1, "returns element count in array"},
	{"string_size", stringSize, CALC_NUMBER, 1, -1, "returns character count in string"},
	{"string_compare", stringCompare, CALC_NUMBER, 2, -1, "compares two strings, returns 0 if equal"},
	{"string_find", stringFind, CALC_NUMBER, 2, 3,
		"first parameter - string to search in, second - pattern to find, third - optional offset from "
		"beginning"},
	{"string_substring", stringSubstring, CALC_TEXT, 1, 3,
		"returns substring of first parameter. Second parameter position, third - length"},
	{"average", average, CALC_NUMBER, 1, -1, "calculates and returns average value of given array"},
	{"sum", sum, CALC_NUMBER, 1, -1, "calculates and returns sum of given array"},
	{"max", maximum, CALC_NUMBER, 1, -1, "calculates and returns maximum value of given array"},
	{"min", minimum, CALC_NUMBER, 1, -1, "calculates and returns minimum value of given array"},
	// No native: drawn from the language's own random source (RandomCalc).
	{"rand", nullptr, CALC_NUMBER, 0, -1, "return random number, no parameters"},
	{"round", roundNumber, CALC_NUMBER, 1, -1, "return number rounded to nearest integer"},
};

const char* const kOidOptions =
	"Only first parameter mandatory. First parameter - oid string, second - cache time - default 5 seconds "
	"(5.0), third - negative cache time - default 5 minutes (300.0), forth - ip address (overrides context "
	"device), fifth - snmp profile (overrides context device)";

}  // namespace

std::vector<NativeFunction> nativeFunctions(std::mt19937& random)
{
	std::vector<NativeFunction> rows;
	for (const NativeRow& row : kImmediateRows) {
		// The cast gives both branches a common type; pointers to two different derived classes
		// would not convert to each other.
		Calc* calc = row.native ? static_cast<Calc*>(new ImmediateCalc(row.native, row.result, row.min, row.max))
								: new RandomCalc(random);
		rows.push_back({row.name, calc, row.description});
	}
	auto add = [&rows](const char* name, Calc* calc, std::string description) {
		rows.push_back({name, calc, std::move(description)});
	};
	add("diff32", new DiffCalc(false),
		"returns counter difference between two consecutive calls, assumes incrementing 32bit counter");
	add("diff64", new DiffCalc(true),
		"returns counter difference between two consecutive calls, assumes incrementing 64bit counter");
	add("rate", new RateCalc,
		"returns parameter divided by time elapsed since previous call. First parameter - value, second - "
		"optional - interval to calculate rate over - default 1 second (1.0)");
	add("link_index", new LinkIndexCalc, "returns link index available from some contexts");
	add("device_property", new DevicePropertyCalc,
		"returns device property value passed as first parameter, if context has device");
	// The first flag selects a column walk that returns an array, the second raw values. The
	// std::string is needed because a literal and a const char* cannot be added.
	add("oid", new OidCalc(false, false), std::string("returns value of given snmp OID. ") + kOidOptions);
	add("oid_raw", new OidCalc(false, true), "same as oid(), but returs raw, not formatted value");
	add("oid_column", new OidCalc(true, false),
		std::string("returns array of values that are got by snmp walking with given base OID. ") + kOidOptions);
	add("oid_column_raw", new OidCalc(true, true), "same as oid_column(), but returs raw, not formatted values");
	add("tal_command", new TalCommandCalc, "returns output of talmor script passed as first argument");
	add("ping", new PingCalc,
		"sends icmp echo request, returns array of four elements - rtt, packet size, ttl and error description. "
		"rtt, packet size and ttl is -1 if error occurs. Only first parameter mandatory. First paramerter - ip "
		"address, second - packet size - default 28, third - ttl - default 255, forth - if true accept replys "
		"from any ip address - default false");
	return rows;
}
