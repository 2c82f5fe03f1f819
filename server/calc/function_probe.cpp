// The three steps of a function probe.
#include "server/calc/function_probe.h"

namespace {

constexpr const char* kProbeNotAvailableText = "not available";

class ProbeChain : public RefObject {
public:
	ProbeChain(CalcLanguage& language, ExpressionHolds* holds, RefObject* device, FunctionProbeTexts texts,
		FunctionProbeReport report)
		: language_(language), holds_(holds), device_(device), texts_(std::move(texts)), report_(std::move(report))
	{
	}

	void start()
	{
		step(kAvailable, texts_.available, [](ProbeChain& c, const CalcValue& v) {
			c.available_ = v.toBool();
			c.step(kError, c.texts_.error, [](ProbeChain& c, const CalcValue& v) { c.onError(v.toText()); });
		});
	}

private:
	enum Step { kAvailable, kError, kValue, kSteps };
	using Next = void (*)(ProbeChain&, const CalcValue&);

	// A step whose value is there at once runs the next step before its own
	// evaluate returns: each step keeps its own listener handle, so the
	// handle of the step still waiting is never replaced by a spent one.
	void step(Step which, const std::string& text, Next next)
	{
		ref<CompiledExpr> compiled = language_.compile(device_, nullptr, text);
		if (holds_)
			holds_->hold(compiled, kFunctionProbeHoldMs);
		compiled_[which] = compiled;
		ProbeChain* self = this;
		ListenerHandle handle = compiled->evaluate([self, next](const CalcValue& value) {
			// The report may let go of the last holder of the chain.
			ref<ProbeChain> keep(self);
			next(*self, value);
		});
		handles_[which] = std::move(handle);
	}
	void onError(const std::string& problem)
	{
		if (!problem.empty())
			return report_(problem, available_, 0);
		if (!available_)
			return report_(kProbeNotAvailableText, false, 0);
		step(kValue, texts_.value,
			[](ProbeChain& c, const CalcValue& v) { c.report_("", c.available_, v.toNumber()); });
	}

	CalcLanguage& language_;
	ExpressionHolds* holds_;
	RefObject* device_;
	FunctionProbeTexts texts_;
	FunctionProbeReport report_;
	bool available_ = false;
	// The chain holds each step's compiled expression while it waits for it.
	ref<CompiledExpr> compiled_[kSteps];
	ListenerHandle handles_[kSteps];
};

}  // namespace

ref<RefObject> evaluateFunctionProbe(CalcLanguage& language, ExpressionHolds* holds, RefObject* device,
	const FunctionProbeTexts& texts, FunctionProbeReport report)
{
	ref<ProbeChain> chain(new ProbeChain(language, holds, device, texts, std::move(report)));
	chain->start();
	return chain;
}
