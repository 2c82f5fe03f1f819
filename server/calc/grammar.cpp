// The grammar's groups, in precedence order, and the natives of its
// operators.
#include <cmath>

#include "server/calc/basic_calcs.h"
#include "server/calc/parser.h"
#include "server/calc/tokenizer.h"

namespace {

using Params = std::vector<CalcValue>;

double left(const Params& p) { return p[0].toNumber(); }
double right(const Params& p) { return p[1].toNumber(); }

// A native fills only the member that fits its result kind, number here and boolean for the
// comparisons; the kind itself is given where the rule is made.
void unaryPlus(CalcValue& r, const Params& p) { r.number = left(p); }
void unaryMinus(CalcValue& r, const Params& p) { r.number = -left(p); }
void multiply(CalcValue& r, const Params& p) { r.number = left(p) * right(p); }
// Division by zero gives 0 rather than an infinity.
void divide(CalcValue& r, const Params& p) { r.number = right(p) == 0 ? 0 : left(p) / right(p); }
void plus(CalcValue& r, const Params& p) { r.number = left(p) + right(p); }
void minus(CalcValue& r, const Params& p) { r.number = left(p) - right(p); }
// What std::pow gives goes through as it is: -8 to the power 0.5 is not-a-number.
void power(CalcValue& r, const Params& p) { r.number = std::pow(left(p), right(p)); }
void less(CalcValue& r, const Params& p) { r.boolean = left(p) < right(p); }
void lessEqual(CalcValue& r, const Params& p) { r.boolean = left(p) <= right(p); }
void more(CalcValue& r, const Params& p) { r.boolean = left(p) > right(p); }
void moreEqual(CalcValue& r, const Params& p) { r.boolean = left(p) >= right(p); }
// Both sides are compared as numbers, texts too, and exactly: 0.1 + 0.2 does not equal 0.3.
void equal(CalcValue& r, const Params& p) { r.boolean = left(p) == right(p); }
void notEqual(CalcValue& r, const Params& p) { r.boolean = left(p) != right(p); }

constexpr uint32_t E = TOKEN_EXPR;

ExprRule structure(const char* name, std::vector<uint32_t> pattern)
{
	// No calculation belongs to such a rule; it only describes the shape of a piece of the text.
	return ExprRule{name, nullptr, std::move(pattern), {}, false};
}

ExprRule unary(const char* name, uint32_t sign, CalcNative native)
{
	// E and the closing bracket are what can end an operand: after them, as in 5 - 3 or (5) - 3, a
	// sign is the binary one.
	return ExprRule{name, new ImmediateCalc(native, CALC_NUMBER, 1), {sign, E}, {E, TOKEN_CLOSE}, false};
}

ExprRule binary(const char* name, uint32_t op, CalcNative native, CalcValueKind result)
{
	return ExprRule{name, new ImmediateCalc(native, result, 2), {E, op, E}, {}, false};
}

}  // namespace

ExprGrammar::ExprGrammar()
{
	// Operators in one group rank alike, and an earlier group binds tighter: 2 + 3 < 4 * 2
	// compares 5 with 8. Calls stand before parens, as the brackets of f(1) belong to the call.
	// The comma comes last, so that each argument is a whole expression before commas join them
	// into the single E that label(...) takes.
	groups = {
		{structure("number", {TOKEN_NUMBER})},
		{structure("string", {TOKEN_STRING})},
		{structure("label()", {TOKEN_IDENTIFIER, TOKEN_OPEN, TOKEN_CLOSE}),
			structure("label(...)", {TOKEN_IDENTIFIER, TOKEN_OPEN, E, TOKEN_CLOSE})},
		{structure("parens", {TOKEN_OPEN, E, TOKEN_CLOSE})},
		{unary("unary-plus", TOKEN_PLUS, unaryPlus), unary("unary-minus", TOKEN_MINUS, unaryMinus)},
		{binary("multiply", TOKEN_MULTIPLY, multiply, CALC_NUMBER),
			binary("divide", TOKEN_DIVIDE, divide, CALC_NUMBER)},
		{binary("plus", TOKEN_PLUS, plus, CALC_NUMBER), binary("minus", TOKEN_MINUS, minus, CALC_NUMBER)},
		{binary("power", TOKEN_POWER, power, CALC_NUMBER)},
		{binary("less", TOKEN_LESS, less, CALC_BOOL), binary("less-equal", TOKEN_LESS_EQUAL, lessEqual, CALC_BOOL),
			binary("more", TOKEN_MORE, more, CALC_BOOL), binary("more-equal", TOKEN_MORE_EQUAL, moreEqual, CALC_BOOL)},
		{binary("equal", TOKEN_EQUAL, equal, CALC_BOOL), binary("not-equal", TOKEN_NOT_EQUAL, notEqual, CALC_BOOL)},
		{ExprRule{"comma", nullptr, {E, TOKEN_COMMA, E}, {}, true}},
	};
}
