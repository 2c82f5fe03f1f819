// The parser of the expression language: a repeated reduction over the token
// list, driven by ordered groups of token patterns (ExprGrammar). The order
// of the groups sets precedence: power binds more loosely than plus and
// minus, comparisons tighter than equality, and every binary operator groups
// from the left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "server/calc/calc.h"

// One node of a parse tree; immutable once built and shared by reference.
class ParseNode : public RefObject {
public:
	std::string text;         // the covered token texts without blanks; a call's function name
	std::string description;  // "number", "string", "function f", "operator plus", "" for parentheses
	std::vector<ref<ParseNode>> children;
	ref<Calc> calc;  // none for parentheses and commas

	// True when every node has an allowed number of children; otherwise the
	// message of the first offending node, parent before children.
	bool checkParams(std::string& error) const;
};

struct ExprRule {
	std::string name;
	ref<Calc> calc;                  // the operator's calculation, none for structure
	std::vector<uint32_t> pattern;   // token kinds that must stand in a row
	std::vector<uint32_t> notAfter;  // kinds that may not stand right before the match
	bool balancedRight = false;      // refused when a "(" comes before the next ")" on its right
};

// Function name (bytes, case-sensitive) to the calculation that computes it.
using FunctionTable = std::map<std::string, ref<Calc>>;

class ExprGrammar : public RefObject {
public:
	ExprGrammar();

	std::vector<std::vector<ExprRule>> groups;
	FunctionTable functions;
};

// The tree of text, or none. error gets the reason when there is a message
// for it ("unclosed string", "invalid character at 3", "undefined function
// f", the parameter count messages) and is left alone otherwise.
ref<ParseNode> parseExpression(const ExprGrammar& grammar, const std::string& text, std::string& error);
