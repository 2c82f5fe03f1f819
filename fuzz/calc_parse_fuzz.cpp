// Expression texts come from users (functions, labels, probes, data
// sources): any text must parse or be refused without a crash or a hang, a
// second parse must agree with the first, and what parses must evaluate.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/calc/calc_language.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "calc_parse_fuzz: %s\n", what);
		std::abort();
	}
}

CalcLanguage& language()
{
	static CalcServices services;
	static CalcLanguage* language = [] {
		auto* made = new CalcLanguage(&services);
		made->createBuiltins();
		return made;
	}();
	return *language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	std::string error;
	ref<ParseNode> root = parseExpression(language().grammar(), text, error);
	std::string again;
	ref<ParseNode> second = parseExpression(language().grammar(), text, again);
	check(bool(root) == bool(second) && error == again, "two parses of one text differ");
	if (root) {
		check(bool(root->calc), "a parse tree without a calculation at its root");
		ref<CompiledExpr> compiled = language().compile(nullptr, nullptr, text);
		int delivered = 0;
		ListenerHandle handle = compiled->evaluate([&](const CalcValue&) { ++delivered; });
		check(delivered == 1, "an evaluation without delayed calls did not finish at once");
	}
	return 0;
}
