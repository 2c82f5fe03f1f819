// Texts of the language and what they compute, or why they do not parse:
// precedence and grouping, literals, arrays, errors and every native.
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

// Rows are filled by position (text, expected, kind), so a field added in between would shift the
// values of the whole table. The pointers refer to string literals, so they stay valid when the
// test framework copies a row.
struct Row {
	const char* text;
	// Numbers show at most ten significant digits: 1/3 gives "0.3333333333", and 12345678901 loses
	// its last digit as "1.23456789e+10". A syntax error such as "1 +" has an empty message, so
	// its row holds just "error: " with the trailing space.
	const char* expected;  // toText of the value, or "error: " and the parser's message
	// Needed because the text alone can't tell kinds apart: if(1, 2, 3) answers the text "2",
	// while array_element(array(1, 2, 3), 1.9) answers the number 2.
	uint32_t kind;         // the value's kind; ignored for errors
};

// Worked groupings: 2*3+4^2 is (6+4)^2 = 100, 2^3^2 is (2^3)^2 = 64 and -2^2 is (-2)^2 = 4.
// Positions in errors count from 0, so the second dot of "1.2.3" is at 3. A search without a match
// gives -1 from array_find but 4294967295 from string_find. Halves round toward zero: 2.5 gives 2,
// 99.5 gives 99 and -2.5 gives -2. The max rows with negative elements and the min row above 2^30
// fail if a starting value such as 0 takes part in the comparison.
const Row kRows[] = {
	// Precedence and grouping: power binds more loosely than plus and minus,
	// every binary operator groups from the left, a sign binds tightest and
	// comparisons bind tighter than equality.
	{"1+2^3", "27", CALC_NUMBER},
	{"2^3^2", "64", CALC_NUMBER},
	{"2*3+4^2", "100", CALC_NUMBER},
	{"2--3", "5", CALC_NUMBER},
	{"-2^2", "4", CALC_NUMBER},
	{"-(1)", "-1", CALC_NUMBER},
	{"+\"7\"", "7", CALC_NUMBER},
	{"1 < 2 = 1", "true", CALC_BOOL},
	{"10 - 2 - 3", "5", CALC_NUMBER},
	{"12 / 3 / 2", "2", CALC_NUMBER},
	{"(1)*2", "2", CALC_NUMBER},
	{"2 <= 2", "true", CALC_BOOL},
	{"2 =< 1", "false", CALC_BOOL},
	{"3 >= 4", "false", CALC_BOOL},
	{"3 => 3", "true", CALC_BOOL},
	{"3 > 2", "true", CALC_BOOL},
	{"1 <> 2", "true", CALC_BOOL},
	{"1 >< 1", "false", CALC_BOOL},
	{"\"abc\" = \"xyz\"", "true", CALC_BOOL},  // texts compare as numbers
	// Numbers and strings.
	{"5.", "5", CALC_NUMBER},
	{"0.5", "0.5", CALC_NUMBER},
	{"1000000000000", "1e+12", CALC_NUMBER},
	{"12345678901", "1.23456789e+10", CALC_NUMBER},
	{"1/3", "0.3333333333", CALC_NUMBER},
	{"\"\"", "", CALC_TEXT},
	{"\"a\\\"b\\n\"", "a\"bn", CALC_TEXT},
	{"\"5\" + 1", "6", CALC_NUMBER},
	{"2 ^ 0.5", "1.414213562", CALC_NUMBER},
	{"7 / 0", "0", CALC_NUMBER},
	{"0 / 0", "0", CALC_NUMBER},
	// Errors.
	{"1.2.3", "error: invalid character at 3", 0},
	{"\t@", "error: invalid character at 1", 0},
	{"\"abc", "error: unclosed string", 0},
	{"\"abc\\", "error: unclosed string", 0},
	{"IF(1, 2, 3)", "error: undefined function IF", 0},
	{"not(1, 2)", "error: too many parameters (2 > 1) for not", 0},
	{"(1,2)+3", "error: too many parameters (3 > 2) for (1,2)+3", 0},
	{"if(1, 2)", "error: too few parameters (2 < 3) for if", 0},
	{"concatenate(1)", "error: too few parameters (1 < 2) for concatenate", 0},
	{"(1)", "error: ", 0},
	{"1, 2", "error: ", 0},
	{"", "error: ", 0},
	{"   ", "error: ", 0},
	{"1 +", "error: ", 0},
	{"a == b", "error: ", 0},
	{"a = b", "error: ", 0},
	{"1 2", "error: ", 0},
	// Every native.
	{"concatenate(\"5\", 1, 2.5)", "512.5", CALC_TEXT},
	{"or(\"\", \"yes\")", "true", CALC_BOOL},
	{"or(0, \"no\")", "false", CALC_BOOL},
	{"and(1, 0)", "false", CALC_BOOL},
	{"and(1, \"TRUE\", 2)", "true", CALC_BOOL},
	{"not(\"true\")", "false", CALC_BOOL},
	{"if(1, 2, 3)", "2", CALC_TEXT},
	{"if(\"no\", 2, 3)", "3", CALC_TEXT},
	{"if (4 > 5, \"true\", \"false\")", "false", CALC_TEXT},
	{"bitrate(1500)", "1.5 kbps", CALC_TEXT},
	{"bitrate(-5)", "0 bps", CALC_TEXT},
	{"bytes(4999)", "4999 B", CALC_TEXT},
	{"array(1, \"x\", 1 < 2)", "1, x, true", CALC_ARRAY},
	{"array(\"\", \"a\")", "a", CALC_ARRAY},
	{"array(array(1, 2), 3)", "1, 2, 3", CALC_ARRAY},
	{"array_find(array(1, \"2\", 3), 2)", "1", CALC_NUMBER},
	{"array_find(array(1, 2), 5)", "-1", CALC_NUMBER},
	{"array_element(array(1, 2, 3), 1.9)", "2", CALC_NUMBER},
	{"array_element(array(1, \"b\", 3), 1)", "b", CALC_TEXT},
	{"array_element(array(1, 2, 3), 3)", "bad index", CALC_TEXT},
	{"array_element(array(1, 2, 3), -1)", "bad index", CALC_TEXT},
	{"array_size(5)", "1", CALC_NUMBER},
	{"array_size(array(1, 2, 3))", "3", CALC_NUMBER},
	{"string_size(\"abc\")", "3", CALC_NUMBER},
	{"string_compare(\"abc\", \"abd\")", "-1", CALC_NUMBER},
	{"string_compare(\"abd\", \"abc\")", "1", CALC_NUMBER},
	{"string_compare(\"abc\", \"abc\")", "0", CALC_NUMBER},
	{"string_compare(\"ab\", \"abc\")", "-1", CALC_NUMBER},
	{"string_find(\"abc\", \"z\")", "4294967295", CALC_NUMBER},
	{"string_find(\"abcabc\", \"c\", 3)", "5", CALC_NUMBER},
	{"string_find(\"abc\", \"a\", 99)", "4294967295", CALC_NUMBER},
	{"string_find (\"laladown\", \"down\", 0) = 4", "true", CALC_BOOL},
	{"string_substring(\"abcdef\", 2)", "cdef", CALC_TEXT},
	{"string_substring(\"abcdef\", 2, 3)", "cde", CALC_TEXT},
	{"string_substring(\"abc\", 5)", "", CALC_TEXT},
	{"string_substring(\"abc\")", "abc", CALC_TEXT},
	{"average(array(1, 2, 3, 4))", "2.5", CALC_NUMBER},
	{"average(\"\")", "0", CALC_NUMBER},
	{"sum(array(1, \"2\", 3))", "6", CALC_NUMBER},
	{"max(array(3, 9, 4))", "9", CALC_NUMBER},
	{"max(array(-2000000000))", "-2000000000", CALC_NUMBER},
	{"max(array(-5, -3))", "-3", CALC_NUMBER},
	{"min(array(3, 1, 4))", "1", CALC_NUMBER},
	{"min(array(2000000000, 3000000000))", "2000000000", CALC_NUMBER},
	{"round(0.4)", "0", CALC_NUMBER},
	{"round(2.5)", "2", CALC_NUMBER},
	{"round(2.7)", "3", CALC_NUMBER},
	{"round(99.5)", "99", CALC_NUMBER},
	{"round(99.51)", "100", CALC_NUMBER},
	{"round(-2.7)", "-3", CALC_NUMBER},
	{"round(-2.5)", "-2", CALC_NUMBER},
	{"round(-0.4)", "0", CALC_NUMBER},
	{"round(5000000000.7)", "5000000001", CALC_NUMBER},
	{"round(0/0)", "0", CALC_NUMBER},
	{"diff32(100)", "0", CALC_NUMBER},
	{"diff64(100)", "0", CALC_NUMBER},
	{"rate(10)", "0", CALC_NUMBER},
	{"link_index()", "7", CALC_NUMBER},
	{"device_property(\"Name\")", "r1", CALC_TEXT},
	{"device_property(\"Foo\")", "[Device.Foo]", CALC_TEXT},
	{"oid(\"1.3.6.1.2.1.1.5.0\")", "1.3.6.1.2.1.1.5.0", CALC_TEXT},
	{"oid_raw(\"1.3\", 60, 10)", "raw 1.3", CALC_TEXT},
	{"oid_column(\"1.3\")", "45, 46", CALC_ARRAY},
	{"oid_column_raw(\"1.3\")", "raw 1.3, 45, 46", CALC_ARRAY},
	{"tal_command(\":put 1\")", "ran :put 1", CALC_TEXT},
	{"ping(\"127.0.0.1\", 64)", "3, 64, 64, ", CALC_ARRAY},
	{"rand() >= 0", "true", CALC_BOOL},
	{"tal_command(1, 2)", "error: too many parameters (2 > 1) for tal_command", 0},
	{"oid()", "error: too few parameters (0 < 1) for oid", 0},
	// Script functions run in the caller's context.
	// 45.5 is not above the half; a text, empty for a device without processors.
	{"cpu_usage()", "45", CALC_TEXT},
	{"cpu_usage_available()", "2", CALC_NUMBER},
	{"snmp_name()", "System Name: 1.3.6.1.2.1.1.5.0\r\n", CALC_TEXT},
};

// The framework builds a new fixture object for each row. The diff32, diff64 and rate rows count
// on having no earlier reading, which is why they expect 0.
class ExpressionTable : public CalcFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(ExpressionTable, ComputesOrFails)
{
	const Row& row = GetParam();
	// A text that doesn't parse also comes back as a value, its text being "error: " and the
	// message, so the one comparison below serves both sorts of row.
	CalcValue result = value(row.text);
	EXPECT_EQ(result.toText(), row.expected);
	// With start position 0, rfind can match just at the beginning, so this is a prefix test:
	// "error: unclosed string" gives 0 and skips the kind, "27" gives npos and has it checked. A
	// row expecting a computed text that begins with "error: " would skip the check too.
	if (std::string(row.expected).rfind("error: ", 0) != 0) {
		EXPECT_EQ(result.kind, row.kind);
	}
}

// Each row becomes a test of its own, numbered from 0 by its place in the table: "1+2^3" is
// Texts/ExpressionTable.ComputesOrFails/0. A row inserted higher up renumbers those after it,
// which matters to a filter that picks a test by number.
INSTANTIATE_TEST_SUITE_P(Texts, ExpressionTable, ::testing::ValuesIn(kRows));

}  // namespace
}  // namespace calctest
