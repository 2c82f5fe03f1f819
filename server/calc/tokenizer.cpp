// The tokenizer. Character classes are those of the C locale whatever the
// process locale is, so an expression means the same on every machine.
#include "server/calc/tokenizer.h"

#include <cstring>

#include "base/convert/ascii_chars.h"
#include "server/calc/parser.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct OperatorPair {
	char first;
	char second;
	uint32_t kind;
};

// Two-character comparisons, tried before the single characters.
const OperatorPair kPairs[] = {
	{'<', '=', TOKEN_LESS_EQUAL},
	{'<', '>', TOKEN_NOT_EQUAL},
	{'=', '<', TOKEN_LESS_EQUAL},
	{'=', '>', TOKEN_MORE_EQUAL},
	{'>', '<', TOKEN_NOT_EQUAL},
	{'>', '=', TOKEN_MORE_EQUAL},
};

// One-character operators and their kinds, position by position.
const char kSingles[] = "+-*/^()<>=,";
const uint32_t kSingleKinds[] = {TOKEN_PLUS, TOKEN_MINUS, TOKEN_MULTIPLY, TOKEN_DIVIDE, TOKEN_POWER, TOKEN_OPEN,
	TOKEN_CLOSE, TOKEN_LESS, TOKEN_MORE, TOKEN_EQUAL, TOKEN_COMMA};

uint32_t singleKind(char c)
{
	const char* at = c ? std::strchr(kSingles, c) : nullptr;
	return at ? kSingleKinds[at - kSingles] : TOKEN_NONE;
}

// Reads the string literal whose quote is at i; false when it is unclosed.
bool readString(const std::string& text, size_t& i, std::string& value)
{
	for (++i; i < text.size(); ++i) {
		if (text[i] == '"') {
			++i;
			return true;
		}
		// A backslash takes the next character literally.
		if (text[i] == '\\' && ++i == text.size())
			return false;
		value += text[i];
	}
	return false;
}

}  // namespace

bool tokenizeExpression(const std::string& text, std::vector<ExprToken>& tokens, std::string& error)
{
	if (text.size() > kMaxExpressionBytes) {
		error = "expression too long";
		return false;
	}
	size_t i = 0;
	while (i < text.size()) {
		char c = text[i];
		if (ascii::isSpace(c)) {
			++i;
			continue;
		}
		ExprToken token;
		token.position = static_cast<int32_t>(i);
		size_t start = i;
		if (isLetter(c)) {
			while (i < text.size() && (isLetter(text[i]) || ascii::isDigit(text[i]) || text[i] == '_'))
				++i;
			token.kind = TOKEN_IDENTIFIER;
			token.text = text.substr(start, i - start);
		} else if (c == '"') {
			if (!readString(text, i, token.text)) {
				error = "unclosed string";
				return false;
			}
			token.kind = TOKEN_STRING;
		} else if (ascii::isDigit(c)) {
			bool point = false;
			while (i < text.size() && (ascii::isDigit(text[i]) || (text[i] == '.' && !point))) {
				point = point || text[i] == '.';
				++i;
			}
			token.kind = TOKEN_NUMBER;
			token.text = text.substr(start, i - start);
		} else {
			for (const OperatorPair& pair : kPairs)
				if (c == pair.first && i + 1 < text.size() && text[i + 1] == pair.second)
					token.kind = pair.kind;
			i += token.kind != TOKEN_NONE ? 2 : 1;
			if (token.kind == TOKEN_NONE)
				token.kind = singleKind(c);
			if (token.kind == TOKEN_NONE) {
				error = "invalid character at " + std::to_string(start);
				return false;
			}
			token.text = text.substr(start, i - start);
		}
		if (tokens.size() == kMaxExpressionTokens) {
			error = "expression too long";
			return false;
		}
		tokens.push_back(std::move(token));
	}
	return true;
}
