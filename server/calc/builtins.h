// The functions the server provides when it starts: 32 natives (C++, with a
// description each) and 20 scripts written in the language itself, as a
// list that the Functions map loads; and the parser self-test run when the
// library is built.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "server/calc/calc.h"

class ExprGrammar;

struct NativeFunction {
	std::string name;
	ref<Calc> calc;
	std::string description;
};

struct ScriptFunction {
	const char* name;
	std::string code;
};

// The native rows in their order, each with a fresh calculation; rand()
// draws from random, which must outlive the calculations.
std::vector<NativeFunction> nativeFunctions(std::mt19937& random);
// The script rows in the order they are added (later rows are called by
// earlier ones, so each parses only once all are in).
const std::vector<ScriptFunction>& scriptFunctions();

// Parses the four checks of the parser self-test with the grammar, after
// writing "testFunctions" to standard output; a failed check stops the
// program with the internal-check report.
void testFunctions(const ExprGrammar& grammar);
