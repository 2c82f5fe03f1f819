// The expression language at run time: the grammar with its function table,
// the cache of parse results, the evaluation contexts of (device, link)
// pairs and the compiled expressions, so that every user of the same text
// for the same device and link shares one evaluation. The Functions map owns
// one; everything here runs on the main thread.
#pragma once

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "server/calc/builtins.h"
#include "server/calc/evaluation.h"
#include "server/calc/function_calls.h"
#include "server/calc/parser.h"
#include "server/calc/pointer_index.h"

class CalcLanguage;
class CompiledExpr;

// The parse of one text; it stays in the cache while something holds it.
class ParsedExpr : public RefObject {
public:
	ParsedExpr(CalcLanguage* language, std::string text);
	~ParsedExpr() override;

	const std::string text;
	std::string error;    // the parser's message; empty on success or a failure without one
	ref<ParseNode> root;  // none when the parse failed

	// Whether an edit of the function table after the one numbered edit
	// (CalcLanguage::edits) changed what the text gives: it began or ceased
	// to parse, or it calls a function whose definition changed (at any
	// depth). A value made before then no longer holds.
	bool changedSince(uint32_t edit) const { return changedAt_ > edit; }

private:
	friend class CalcLanguage;
	friend class CompiledExpr;
	CalcLanguage* language_;
	uint32_t changedAt_ = 0;
	std::vector<CompiledExpr*> bound_;  // rebound when the text is parsed again
};

// One expression for one device and link, and the evaluation its users
// share (including the memories of its diff and rate nodes): one object, as
// every drawn device holds one for its label.
class CompiledExpr : public Evaluation {
public:
	CompiledExpr(CalcContext* context, ParsedExpr* parsed);
	~CompiledExpr() override;

	// The context (context(), held by the evaluation) and the evaluation are
	// this object's own.
	const ref<ParsedExpr> parsed;
};

class CalcLanguage final : private ContextIndex {
public:
	// services answers the calculations that need the rest of the server;
	// it must outlive the language.
	explicit CalcLanguage(CalcServices* services);
	~CalcLanguage();
	CalcLanguage(const CalcLanguage&) = delete;
	CalcLanguage& operator=(const CalcLanguage&) = delete;

	// The grammar with the complete library.
	const ExprGrammar& grammar()
	{
		defineWaitingScripts();
		return *grammar_;
	}

	// The parse of text: the cached one while it is alive, else a new one.
	ref<ParsedExpr> parseCached(const std::string& text);
	// The compiled text for the device and link (either may be none).
	ref<CompiledExpr> compile(RefObject* device, RefObject* link, const std::string& text);
	// The same for a parse this language made (parseCached).
	ref<CompiledExpr> compile(RefObject* device, RefObject* link, ParsedExpr& parsed);

	// Enters a native under name; false (and nothing changes) when the name
	// is taken.
	bool addNative(const std::string& name, Calc* calc);
	// Makes name a script function with code, then parses every cached text
	// again so that expressions calling it (or calling functions it
	// completes) resolve. Replaces an earlier definition of the name.
	ref<ParsedExpr> defineFunction(const std::string& name, const std::string& code);
	// Removes name from the function table; expressions calling it fail to
	// parse from now on.
	void undefineFunction(const std::string& name);
	bool hasFunction(const std::string& name);
	// The parse error of a script function's code; empty when it parsed,
	// failed without a message, or name is no script function.
	std::string functionError(const std::string& name) const;
	// The edits of the function table so far (definitions and removals).
	uint32_t edits() const { return edits_; }

	// The natives, the parser self-test and the scripts, in that order;
	// names already defined keep their definition. The scripts are parsed
	// at the first use of the language (a parse, a compile, a definition, a
	// look-up of a name), so a start that evaluates nothing does not pay
	// for them; that use finds the library complete.
	void createBuiltins();
	// The natives createBuiltins entered, in their order.
	const std::vector<NativeFunction>& natives() const { return natives_; }
	// Fixes the sequence rand() draws (seeded from the system otherwise).
	void seedRandom(uint32_t seed) { random_.seed(seed); }

	// The script codes count once the library is complete.
	size_t cachedTexts()
	{
		defineWaitingScripts();
		return cache_.size();
	}
	size_t liveContexts() const { return contexts_.size(); }

private:
	friend class ParsedExpr;
	friend class CompiledExpr;
	// Parses every live cached text again, in byte order of the texts, and
	// rebinds the evaluations built on them. Every function gets a new
	// calculation, entered before any text is parsed again; the texts that
	// run an edited function are marked changed.
	void reparseAll(const FunctionNames& edited);
	// Parses the text anew with the current function table.
	void parseAgain(ParsedExpr& parsed);
	// The evaluations built on the text take its current tree.
	static void rebind(ParsedExpr& parsed);
	// The scripts createBuiltins left for the first use, entered at once.
	void defineWaitingScripts();
	void defineScripts();
	void contextGone(CalcContext& context) override;
	// Every context drops the evaluations of functions that went.
	void forgetGoneFunctions();

	struct ContextKey {
		using Key = std::pair<const RefObject*, const RefObject*>;
		static Key key(const CalcContext& context) { return {context.device.get(), context.link.get()}; }
		static size_t hash(const Key& key) { return hashAddressPair(key.first, key.second); }
	};
	struct CompiledKey {
		using Key = std::pair<const CalcContext*, const ParsedExpr*>;
		static Key key(const CompiledExpr& compiled);
		static size_t hash(const Key& key) { return hashAddressPair(key.first, key.second); }
	};

	CalcServices* services_;
	ref<ExprGrammar> grammar_;
	std::map<std::string, ParsedExpr*> cache_;
	PointerIndex<CalcContext, ContextKey> contexts_;
	PointerIndex<CompiledExpr, CompiledKey> compiled_;
	// The code of each script function, by name.
	std::map<std::string, ref<ParsedExpr>> functionCode_;
	// The functions whose code calls itself, at some depth: their calls
	// answer "parse failed".
	FunctionNames recursive_;
	uint32_t edits_ = 0;
	std::mt19937 random_;
	std::vector<NativeFunction> natives_;
	bool scriptsWaiting_ = false;
};
