// The first half of parsing an expression: its text as a list of tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/refobject.h"

class ParseNode;

enum ExprTokenKind : uint32_t {
	TOKEN_NONE = 0,  // stands for "no token" before the first one
	TOKEN_STRING = 1,
	TOKEN_IDENTIFIER = 2,
	TOKEN_NUMBER = 3,
	TOKEN_EXPR = 4,  // made only by reduction
	TOKEN_PLUS = 5,
	TOKEN_MINUS = 6,
	TOKEN_MULTIPLY = 7,
	TOKEN_DIVIDE = 8,
	TOKEN_POWER = 9,
	TOKEN_OPEN = 10,
	TOKEN_CLOSE = 11,
	TOKEN_LESS = 12,
	TOKEN_MORE = 13,
	TOKEN_EQUAL = 14,
	TOKEN_NOT_EQUAL = 15,
	TOKEN_LESS_EQUAL = 16,
	TOKEN_MORE_EQUAL = 17,
	TOKEN_COMMA = 18,
};

struct ExprToken {
	uint32_t kind = TOKEN_NONE;
	int32_t position = 0;  // index of the first character in the text
	std::string text;      // string literals without quotes and escapes
	ref<ParseNode> node;   // the node a reduced token stands for
};

// Texts and token lists above these sizes are refused ("expression too
// long"): reduction costs grow with the square of the token count, and the
// trees built from them are walked recursively.
constexpr size_t kMaxExpressionBytes = 16384;
constexpr size_t kMaxExpressionTokens = 1000;

// Splits text into tokens. False with error set for an unclosed string, a
// character outside the language ("invalid character at 3") or a text over
// the limits; error is left alone otherwise.
bool tokenizeExpression(const std::string& text, std::vector<ExprToken>& tokens, std::string& error);
