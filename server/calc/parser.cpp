// Reduction of the token list to one parse tree, and the parameter count
// check of the finished tree.
#include "server/calc/parser.h"

#include <algorithm>
#include <cstdio>

#include "platform/bedrock/number_lists.h"
#include "server/calc/basic_calcs.h"
#include "server/calc/c_numbers.h"
#include "server/calc/tokenizer.h"

namespace {

using Tokens = std::vector<ExprToken>;

// Whether a ")" or the end of the list comes before any "(" after at.
bool balancedOnRight(const Tokens& tokens, size_t at)
{
	for (size_t i = at + 1; i < tokens.size(); ++i) {
		if (tokens[i].kind == TOKEN_CLOSE)
			return true;
		if (tokens[i].kind == TOKEN_OPEN)
			return false;
	}
	return true;
}

bool matches(const ExprRule& rule, const Tokens& tokens, size_t at)
{
	// The first kind alone rules out most positions; test it before the rest.
	if (at + rule.pattern.size() > tokens.size() || tokens[at].kind != rule.pattern[0])
		return false;
	uint32_t before = at == 0 ? TOKEN_NONE : tokens[at - 1].kind;
	if (listContains(rule.notAfter, before))
		return false;
	for (size_t i = 0; i < rule.pattern.size(); ++i)
		if (tokens[at + i].kind != rule.pattern[i])
			return false;
	return !rule.balancedRight || balancedOnRight(tokens, at);
}

// The node of the tokens a rule matched at; none (with error set) for an
// unknown function.
ref<ParseNode> reduce(const ExprGrammar& grammar, const ExprRule& rule, const Tokens& tokens, size_t at,
	std::string& error)
{
	ref<ParseNode> node(new ParseNode);
	for (size_t i = 0; i < rule.pattern.size(); ++i) {
		const ExprToken& token = tokens[at + i];
		node->text += token.text;
		if (!token.node)
			continue;
		// Parentheses and commas leave no node: their operands take their
		// place, so the arguments of a call form one flat list.
		if (token.node->calc)
			node->children.push_back(token.node);
		else
			node->children.insert(node->children.end(), token.node->children.begin(), token.node->children.end());
	}
	const ExprToken& first = tokens[at];
	switch (first.kind) {
	case TOKEN_STRING:
		node->calc = new StringCalc(first.text);
		node->description = "string";
		break;
	case TOKEN_OPEN:
		break;
	case TOKEN_IDENTIFIER: {
		node->text = first.text;
		auto function = grammar.functions.find(first.text);
		if (function == grammar.functions.end()) {
			error = "undefined function " + first.text;
			return nullptr;
		}
		node->calc = function->second;
		node->description = "function " + first.text;
		break;
	}
	case TOKEN_NUMBER:
		node->calc = new NumberCalc(readCNumber(first.text));
		node->description = "number";
		break;
	default:
		node->calc = rule.calc;
		node->description = "operator " + rule.name;
		break;
	}
	return node;
}

// One reduction: the first rule that matches at the leftmost position in the
// first group that has any match. False when nothing matches or the
// match names an unknown function.
bool reduceOnce(const ExprGrammar& grammar, Tokens& tokens, std::string& error)
{
	for (const auto& group : grammar.groups)
		for (size_t at = 0; at < tokens.size(); ++at)
			for (const ExprRule& rule : group) {
				if (!matches(rule, tokens, at))
					continue;
				ref<ParseNode> node = reduce(grammar, rule, tokens, at, error);
				if (!node)
					return false;
				ExprToken& reduced = tokens[at];
				reduced.kind = TOKEN_EXPR;
				reduced.text = node->text;
				reduced.node = node;
				tokens.erase(tokens.begin() + at + 1, tokens.begin() + at + rule.pattern.size());
				return true;
			}
	return false;
}

std::string countMessage(const char* format, size_t count, uint32_t bound, const std::string& text)
{
	char buffer[96];
	std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(count), bound);
	return buffer + text;
}

}  // namespace

bool ParseNode::checkParams(std::string& error) const
{
	if (calc) {
		auto [min, max] = calc->paramsCount();
		if (children.size() < min) {
			error = countMessage("too few parameters (%u < %u) for ", children.size(), min, text);
			return false;
		}
		if (children.size() > max) {
			error = countMessage("too many parameters (%u > %u) for ", children.size(), max, text);
			return false;
		}
	}
	for (const auto& child : children)
		if (!child->checkParams(error))
			return false;
	return true;
}

ref<ParseNode> parseExpression(const ExprGrammar& grammar, const std::string& text, std::string& error)
{
	Tokens tokens;
	if (!tokenizeExpression(text, tokens, error) || tokens.empty())
		return nullptr;
	while (tokens.size() > 1 || !tokens.front().node) {
		if (!reduceOnce(grammar, tokens, error))
			return nullptr;
	}
	ref<ParseNode> root = tokens.front().node;
	// A whole expression in parentheses or a list at the top computes nothing.
	if (!root->calc || !root->checkParams(error))
		return nullptr;
	return root;
}
