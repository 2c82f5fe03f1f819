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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "server/calc/calc_language.h"
#include "server/labels/label_rounds.h"
#include "server/labels/label_text.h"
#include "server/labels/template_vars.h"

class LabelTemplate : public RefObject, private LabelRounds::Member {
public:
	using Callback = std::function<void(const std::string& text)>;

	// Evaluates text first at the main loop's next turn, then every
	// refreshMs in rounds; refreshMs 0 evaluates once (rounds may then be
	// none). device and link may be none.
	LabelTemplate(CalcLanguage& language, const std::string& text, uint32_t refreshMs, LabelRounds* rounds,
		RefObject* device, RefObject* link, Callback callback);
	// The same, with text split beforehand (shared with other labels).
	LabelTemplate(CalcLanguage& language, ref<LabelText> text, uint32_t refreshMs, LabelRounds* rounds,
		RefObject* device, RefObject* link, Callback callback);
	~LabelTemplate() override;

	// The interface of the template's link; none while the Links map does not
	// hold the link.
	using LinkInterfaceLookup = std::function<std::optional<LinkInterface>(RefObject& link)>;
	// Each report of a template with a link then shows the Interface variables
	// of the link's interface. vars must outlive the template.
	void expandLinkInterface(const TemplateVars& vars, LinkInterfaceLookup lookup);

	size_t expressionCount() const { return valueCount_; }
	// Whether the callback had the text yet, and the text it had last.
	bool reported() const { return !forceNotify_; }
	std::string reportedText() const;

private:
	// A bracket of the text that parsed, for this device and link.
	struct Value {
		// While it runs, or while its tree keeps memories for the next run:
		// between rounds (and before the first) the label needs only the
		// text and how long it holds (its context keeps the answers kept),
		// and compiles it when it must run.
		ref<CompiledExpr> compiled;
		std::string text;  // the last value as text
		ListenerHandle handle;
		// Until when the value this label took holds (monotonic). Not the
		// evaluation's, which labels of one device and text share: another
		// label's run moves that on while this label's value grows old.
		uint64_t steadyUntilMs = 0;
		uint32_t bracket = 0;  // its place among the text's brackets
		bool valued = false;   // text holds a value of the expression
	};
	struct LinkExpansion {
		const TemplateVars* vars;
		LinkInterfaceLookup lookup;
	};
	void roundDue() override { evaluateAll(); }
	// After an edit of the function table: a value whose text it changed no
	// longer holds, and a bracket that parses now (its function came) is a
	// value from now on. One that no longer parses stays a value, which
	// shows "parse failed".
	void takeNewDefinitions();
	// A label that waits for its first round shows its text meanwhile, as
	// one whose values are still on their way does.
	void roundQueued() override
	{
		if (refreshMs_ != 0 && forceNotify_)
			render();
	}
	void evaluateAll();
	// The value's expression for the label's device and link.
	ref<CompiledExpr> compile(const Value& value);
	void onPartValue(size_t index, const CalcValue& value);
	void renderAndRearm();
	void render();
	// The literals with the values (and the link's interface) in between.
	std::string joined() const;

	CalcLanguage& language_;
	const ref<LabelText> text_;
	// The device's and link's, with the answers its evaluations keep: made
	// by the first round, as thousands of drawn devices' labels wait their
	// turn for it when a store starts; the device until then.
	ref<CalcContext> context_;
	ref<RefObject> device_;
	LabelRounds* const rounds_;
	Callback callback_;
	ref<RefObject> link_;
	std::unique_ptr<LinkExpansion> linkExpansion_;
	// The text last reported, kept from a value's change until the next
	// report (and always when the link's interface may change it); between
	// them the values still join to it.
	std::unique_ptr<std::string> shownBefore_;
	// The brackets that parsed, valueCount_ of them: an array of their own
	// size, as every drawn device's label holds one.
	std::unique_ptr<Value[]> values_;
	// Only without rounds, which start the first round themselves.
	std::unique_ptr<zt::Timer> firstRound_;
	const uint32_t refreshMs_;
	uint32_t editsSeen_;  // the language's edits when the last round began
	uint32_t valueCount_ = 0;
	// The round's count and flags share a word, as every drawn device's
	// label holds them.
	uint32_t finished_ : 29 = 0;
	uint32_t forceNotify_ : 1 = true;
	uint32_t walking_ : 1 = false;  // evaluateAll is starting the parts
	uint32_t ranAny_ : 1 = false;   // the round started an expression's evaluation
	// Its owner let go while a round ran (only the round holds it).
	bool dropped() const { return refCount() <= 1; }
};
