// The three steps of a function probe.
#include "server/calc/function_probe.h"

namespace {

constexpr const char* kNotAvailableText = "not available";

class ProbeChain : public RefObject {
public:
	ProbeChain(CalcLanguage& language, RefObject* device, FunctionProbeTexts texts, FunctionProbeReport report)
		: language_(language), device_(device), texts_(std::move(texts)), report_(std::move(report))
	{
	}

	// Each step's compiled expression is held by the chain, so its
	// evaluation lives until the chain reports or is dropped.
	void step(const std::string& text, std::function<void(ProbeChain&, const CalcValue&)> next)
	{
		compiled_ = language_.compile(device_, nullptr, text);
		ProbeChain* self = this;
		handle_ = compiled_->evaluation->evaluate([self, next](const CalcValue& value) { next(*self, value); });
	}
	void start()
	{
		step(texts_.available, [](ProbeChain& c, const CalcValue& v) {
			c.available_ = v.toBool();
			c.step(c.texts_.error, [](ProbeChain& c, const CalcValue& v) { c.onError(v.toText()); });
		});
	}

private:
	void onError(const std::string& problem)
	{
		if (!problem.empty())
			return report_(problem, available_, 0);
		if (!available_)
			return report_(kNotAvailableText, false, 0);
		step(texts_.value, [](ProbeChain& c, const CalcValue& v) { c.report_("", c.available_, v.toNumber()); });
	}

	CalcLanguage& language_;
	RefObject* device_;
	FunctionProbeTexts texts_;
	FunctionProbeReport report_;
	bool available_ = false;
	ref<CompiledExpr> compiled_;
	ListenerHandle handle_;
};

}  // namespace

ref<RefObject> evaluateFunctionProbe(CalcLanguage& language, RefObject* device, const FunctionProbeTexts& texts,
	FunctionProbeReport report)
{
	ref<ProbeChain> chain(new ProbeChain(language, device, texts, std::move(report)));
	chain->start();
	return chain;
}
