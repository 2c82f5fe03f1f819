// The parse cache, the indexes of contexts and compiled expressions, and
// the function table's script entries.
#include "server/calc/calc_language.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "server/calc/function_calc.h"

namespace {

constexpr const char* kRecursiveFunctionText = "recursive function ";

}  // namespace

ParsedExpr::ParsedExpr(CalcLanguage* language, std::string text) : text(std::move(text)), language_(language) {}

ParsedExpr::~ParsedExpr()
{
	if (language_)
		language_->cache_.erase(text);
}

CompiledExpr::CompiledExpr(CalcContext* context, ParsedExpr* parsed) : Evaluation(context), parsed(parsed)
{
	parsed->bound_.push_back(this);
	bind(parsed->root.get());
}

// The parse knows the language while both are alive, and so does this.
CompiledExpr::~CompiledExpr()
{
	auto& bound = parsed->bound_;
	bound.erase(std::remove(bound.begin(), bound.end(), this), bound.end());
	if (parsed->language_)
		parsed->language_->compiled_.erase(this);
}

CalcLanguage::CompiledKey::Key CalcLanguage::CompiledKey::key(const CompiledExpr& compiled)
{
	return {compiled.context(), compiled.parsed.get()};
}

CalcLanguage::CalcLanguage(CalcServices* services)
	: services_(services), grammar_(new ExprGrammar), random_(std::random_device{}())
{
}

CalcLanguage::~CalcLanguage()
{
	functionCode_.clear();
	// What outlives the language no longer reports to it.
	for (auto& entry : cache_)
		entry.second->language_ = nullptr;
	contexts_.forEach([](CalcContext* context) { context->index = nullptr; });
}

void CalcLanguage::contextGone(CalcContext& context) { contexts_.erase(&context); }

void CalcLanguage::forgetGoneFunctions()
{
	// Held while the index is walked: what an evaluation lets go of may
	// take a context with it, which leaves the index.
	std::vector<ref<CalcContext>> live;
	live.reserve(contexts_.size());
	contexts_.forEach([&live](CalcContext* context) { live.emplace_back(context); });
	for (ref<CalcContext>& context : live)
		context->forgetGoneFunctions();
}

ref<ParsedExpr> CalcLanguage::parseCached(const std::string& text)
{
	defineWaitingScripts();
	auto found = cache_.find(text);
	if (found != cache_.end())
		return found->second;
	ref<ParsedExpr> parsed(new ParsedExpr(this, text));
	parsed->root = parseExpression(*grammar_, text, parsed->error);
	cache_.emplace(text, parsed.get());
	return parsed;
}

ref<CompiledExpr> CalcLanguage::compile(RefObject* device, RefObject* link, const std::string& text)
{
	ref<ParsedExpr> parsed = parseCached(text);
	return compile(device, link, *parsed);
}

ref<CompiledExpr> CalcLanguage::compile(RefObject* device, RefObject* link, ParsedExpr& parsed)
{
	ref<CalcContext> context = contexts_.find({device, link});
	if (!context) {
		context = new CalcContext(device, link, services_);
		context->index = this;
		contexts_.insert(context.get());
	}
	if (CompiledExpr* existing = compiled_.find({context.get(), &parsed}))
		return existing;
	ref<CompiledExpr> compiled(new CompiledExpr(context.get(), &parsed));
	compiled_.insert(compiled.get());
	return compiled;
}

bool CalcLanguage::addNative(const std::string& name, Calc* calc)
{
	ref<Calc> held(calc);
	if (hasFunction(name))
		return false;
	grammar_->functions[name] = held;
	return true;
}

bool CalcLanguage::hasFunction(const std::string& name)
{
	defineWaitingScripts();
	return grammar_->functions.count(name) != 0;
}

// The scripts all parse: one still waiting has no error to tell either.
std::string CalcLanguage::functionError(const std::string& name) const
{
	auto found = functionCode_.find(name);
	if (found == functionCode_.end())
		return "";
	if (recursive_.count(name))
		return kRecursiveFunctionText + name;
	return found->second->error;
}

ref<ParsedExpr> CalcLanguage::defineFunction(const std::string& name, const std::string& code)
{
	ref<ParsedExpr> parsed = parseCached(code);
	functionCode_[name] = parsed;
	reparseAll({name});
	return parsed;
}

void CalcLanguage::undefineFunction(const std::string& name)
{
	defineWaitingScripts();
	grammar_->functions.erase(name);
	functionCode_.erase(name);
	reparseAll({name});
}

void CalcLanguage::parseAgain(ParsedExpr& parsed)
{
	parsed.error.clear();
	parsed.root = parseExpression(*grammar_, parsed.text, parsed.error);
}

void CalcLanguage::rebind(ParsedExpr& parsed)
{
	// Rebinding may deliver to listeners that drop compiled expressions.
	std::vector<ref<CompiledExpr>> bound(parsed.bound_.begin(), parsed.bound_.end());
	for (auto& compiled : bound)
		compiled->bind(parsed.root.get());
}

namespace {

bool callsAny(const FunctionNames& called, const FunctionNames& names)
{
	return std::any_of(called.begin(), called.end(), [&](const std::string& name) { return names.count(name) != 0; });
}

}  // namespace

void CalcLanguage::reparseAll(const FunctionNames& edited)
{
	defineWaitingScripts();
	++edits_;
	std::vector<ref<ParsedExpr>> live;
	std::unordered_map<const ParsedExpr*, ref<ParseNode>> before;
	for (auto& entry : cache_) {
		live.push_back(entry.second);
		before.emplace(entry.second, entry.second->root);
	}
	// Each function gets its new calculation before any text is parsed, and
	// its code after every text is: each tree then calls the new definitions,
	// whichever text comes first in the cache (a caller's code parsed before
	// its callee's would keep calling the callee's old definition).
	std::map<std::string, ref<FunctionCalc>> calcs;
	for (auto& function : functionCode_) {
		ref<FunctionCalc> calc(new FunctionCalc(nullptr));
		grammar_->functions[function.first] = calc;
		calcs.emplace(function.first, calc);
	}
	for (auto& parsed : live)
		parseAgain(*parsed);
	FunctionCalls calls, callsBefore;
	for (auto& [name, code] : functionCode_) {
		addCalledFunctions(code->root.get(), calls[name]);
		callsBefore[name] = calls[name];
		addCalledFunctions(before[code.get()].get(), callsBefore[name]);
	}
	recursive_ = recursiveFunctions(calls);
	for (auto& [name, calc] : calcs)
		calc->setCode(recursive_.count(name) ? nullptr : functionCode_[name]->root);
	// What a text gives changed when an edited definition is among those it
	// runs, before or after the edit.
	const FunctionNames changed = changedFunctions(callsBefore, edited);
	for (auto& parsed : live) {
		const ParseNode* old = before[parsed.get()].get();
		FunctionNames called;
		addCalledFunctions(old, called);
		addCalledFunctions(parsed->root.get(), called);
		if (bool(old) != bool(parsed->root) || callsAny(called, changed))
			parsed->changedAt_ = edits_;
	}
	before.clear();
	for (auto& parsed : live)
		rebind(*parsed);
	// Every caller now runs the new calculations: the evaluations the old
	// ones kept in each context go.
	forgetGoneFunctions();
}

void CalcLanguage::createBuiltins()
{
	natives_ = nativeFunctions(random_);
	for (NativeFunction& native : natives_)
		addNative(native.name, native.calc.get());
	testFunctions(*grammar_);
	scriptsWaiting_ = true;
}

void CalcLanguage::defineWaitingScripts()
{
	if (!scriptsWaiting_)
		return;
	scriptsWaiting_ = false;
	defineScripts();
}

// Every script enters the table as a calculation before any code is parsed,
// so each code resolves the scripts it calls whatever their order, and each
// parse then becomes its calculation's code: one parse a script, and every
// call already runs the final calculation. Texts cached before (calls to
// names that did not resolve yet) are parsed again once.
void CalcLanguage::defineScripts()
{
	std::vector<ref<ParsedExpr>> earlier;
	for (auto& entry : cache_)
		earlier.push_back(entry.second);
	std::vector<std::pair<const ScriptFunction*, ref<FunctionCalc>>> added;
	for (const ScriptFunction& script : scriptFunctions()) {
		if (grammar_->functions.count(script.name))
			continue;
		ref<FunctionCalc> calc(new FunctionCalc(nullptr));
		grammar_->functions[script.name] = calc;
		added.emplace_back(&script, calc);
	}
	if (added.empty())
		return;
	std::set<ParsedExpr*> scriptTexts;
	for (auto& [script, calc] : added) {
		bool cached = cache_.count(script->code) != 0;
		ref<ParsedExpr> parsed = parseCached(script->code);
		if (cached) {
			parseAgain(*parsed);
			rebind(*parsed);
		}
		functionCode_[script->name] = parsed;
		calc->setCode(parsed->root);
		scriptTexts.insert(parsed.get());
	}
	for (auto& parsed : earlier)
		if (!scriptTexts.count(parsed.get())) {
			parseAgain(*parsed);
			rebind(*parsed);
		}
	forgetGoneFunctions();
}
