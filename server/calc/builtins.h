// The functions the server provides when it starts: 32 natives (C++, with a
// description each) and 20 scripts written in the language itself, as a
// list that the Functions map loads; and the parser self-test run when the
// library is built.
#pragma once

#include <cstdint>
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
	const char* code;
};

// The native rows in their order, each with a fresh calculation.
std::vector<NativeFunction> nativeFunctions();
// The script rows in the order they are added (later rows are called by
// earlier ones, so each parses only once all are in).
const std::vector<ScriptFunction>& scriptFunctions();

// rand() of the language: a number from 0 to 2147483647. Seeded once from
// the system at start; tests fix the seed.
uint32_t calcRandom();
void seedCalcRandom(uint32_t seed);

// Parses the four checks of the parser self-test with the grammar, after
// writing "testFunctions" to standard output; a failed check stops the
// program with the internal-check report.
void testFunctions(const ExprGrammar& grammar);
