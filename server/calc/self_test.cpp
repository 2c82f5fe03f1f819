// The parser self-test run each time the function library is built: four
// texts that exercise strings, comparisons and calls must parse cleanly.
#include "platform/bedrock/check.h"
#include "platform/courier/lstream.h"
#include "server/calc/builtins.h"
#include "server/calc/parser.h"

namespace {

struct SelfTestCase {
	const char* text;
	int treeLine;   // line of the "a tree came back" check in the report
	int errorLine;  // line of the "no error text" check
};

const SelfTestCase kCases[] = {
	{"\"\"", 10, 11},
	{"if (4 > 5, \"true\", \"false\")", 15, 16},
	{"if (string_find (\"laladown\", \"down\", 0) = 0, \"ddd\", \"uuu\")", 19, 20},
	{"if (\"ddd\", \"uuu\", 0 = string_find (\"laladown\", \"down\", 0))", 23, 24},
};

const char* const kSelfTestFunction = "void test::testFunctions(Functions*)";
const char* const kSource = "test/function";

}  // namespace

void testFunctions(const ExprGrammar& grammar)
{
	zt::logDebug({}, "testFunctions");  // a developer's step, not news for an operator
	std::string err;
	for (const SelfTestCase& c : kCases) {
		ref<ParseNode> e = parseExpression(grammar, c.text, err);
		if (!e)
			assertFailed("e", kSelfTestFunction, kSource, c.treeLine);
		if (!err.empty())
			assertFailed("err.empty()", kSelfTestFunction, kSource, c.errorLine);
	}
}
