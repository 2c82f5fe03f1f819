// LabelTemplate: a text of literal parts and bracketed expressions, such as
// "Device [Device.Name]: [cpu_mem_disk()]". It compiles the expressions for
// a device and link, evaluates them (again every refresh period, when one is
// given) and reports the joined text whenever it changes. A refresh round
// runs only the expressions whose last value no longer holds, so a label
// whose values are all kept answers costs nothing but its turn in the
// rounds. Template variables stay in the literal parts for the owner to
// expand (template_vars.h), except the Interface variables of a link's
// label, which the template expands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "server/calc/calc_language.h"
#include "server/labels/label_rounds.h"
#include "server/labels/template_vars.h"

class LabelTemplate : public RefObject, private LabelRounds::Member {
public:
	using Callback = std::function<void(const std::string& text)>;

	// Parses text and evaluates it first at the main loop's next turn, then
	// every refreshMs in rounds; refreshMs 0 evaluates once (rounds may then
	// be none). device and link may be none.
	LabelTemplate(CalcLanguage& language, const std::string& text, uint32_t refreshMs, LabelRounds* rounds,
		RefObject* device, RefObject* link, Callback callback);
	~LabelTemplate() override;

	// The interface of the template's link; none while the Links map does not
	// hold the link.
	using LinkInterfaceLookup = std::function<std::optional<LinkInterface>(RefObject& link)>;
	// Each report of a template with a link then shows the Interface variables
	// of the link's interface. vars must outlive the template.
	void expandLinkInterface(const TemplateVars& vars, LinkInterfaceLookup lookup);

	size_t expressionCount() const { return expressionCount_; }

private:
	struct Part {
		std::string text;            // the literal, or the expression's last value as text
		ref<CompiledExpr> compiled;  // none for a literal
		ListenerHandle handle;
		bool valued = false;  // text holds a value of the expression
	};
	void addLiteral(const std::string& text);
	void roundDue() override { evaluateAll(); }
	// A label that waits for its first round shows its text meanwhile, as
	// one whose values are still on their way does.
	void roundQueued() override
	{
		if (refreshMs_ != 0 && forceNotify_)
			render();
	}
	void evaluateAll();
	void onPartValue(size_t index, const CalcValue& value);
	void renderAndRearm();
	void render();

	const std::string text_;
	const uint32_t refreshMs_;
	LabelRounds* const rounds_;
	Callback callback_;
	ref<RefObject> link_;
	const TemplateVars* vars_ = nullptr;
	LinkInterfaceLookup linkInterface_;
	bool forceNotify_ = true;
	std::string last_;
	std::vector<Part> parts_;
	size_t expressionCount_ = 0;
	size_t finished_ = 0;
	bool walking_ = false;  // evaluateAll is starting the parts
	bool ranAny_ = false;   // the round started an expression's evaluation
	// Its owner let go while a round ran (only the round holds it).
	bool dropped() const { return refCount() <= 1; }
	zt::Timer firstRound_;
};
