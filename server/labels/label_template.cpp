// Splitting a label text into parts, and its rounds of evaluation.
#include "server/labels/label_template.h"

#include "platform/bedrock/check.h"
#include "platform/courier/clock.h"

LabelTemplate::LabelTemplate(CalcLanguage& language, const std::string& text, uint32_t refreshMs, LabelRounds* rounds,
	RefObject* device, RefObject* link, Callback callback)
	: text_(text), refreshMs_(refreshMs), rounds_(rounds), callback_(std::move(callback)), link_(link)
{
	WDX_ASSERT(refreshMs == 0 || rounds);
	// A ']' inside a string literal belongs to the expression; backslashes
	// mean nothing here. An unclosed '[' and what follows stay literal.
	size_t partStart = 0, bracket = 0;  // where the current part and bracket begin
	bool inBrackets = false, inString = false;
	for (size_t i = 0; i < text.size(); ++i) {
		char c = text[i];
		if (!inBrackets) {
			if (c == '[') {
				addLiteral(text.substr(partStart, i - partStart));
				inBrackets = true;
				bracket = partStart = i;
			}
			continue;
		}
		if (c == '"') {
			inString = !inString;
		} else if (c == ']' && !inString) {
			ref<CompiledExpr> compiled = language.compile(device, link, text.substr(bracket + 1, i - bracket - 1));
			if (compiled->parsed->root) {
				parts_.push_back(Part{"", compiled, {}});
				++expressionCount_;
			} else {
				addLiteral(text.substr(bracket, i + 1 - bracket));
			}
			inBrackets = false;
			partStart = i + 1;
		}
	}
	addLiteral(text.substr(partStart));
	firstRound_.setCallback([this] {
		if (rounds_)
			rounds_->start(*this);
		else
			evaluateAll();
	});
	firstRound_.start(std::chrono::milliseconds(0));
}

LabelTemplate::~LabelTemplate() { firstRound_.stop(); }

void LabelTemplate::expandLinkInterface(const TemplateVars& vars, LinkInterfaceLookup lookup)
{
	vars_ = &vars;
	linkInterface_ = std::move(lookup);
}

void LabelTemplate::addLiteral(const std::string& text)
{
	if (!text.empty())
		parts_.push_back(Part{text, nullptr, {}});
}

void LabelTemplate::evaluateAll()
{
	ref<LabelTemplate> keep(this);
	finished_ = 0;
	walking_ = true;
	ranAny_ = false;
	const uint64_t now = zt::clock().monotonicMs();
	for (size_t i = 0; i < parts_.size() && !dropped(); ++i) {
		if (!parts_[i].compiled)
			continue;
		// A value that still holds would only come again: the part keeps it.
		if (parts_[i].valued && parts_[i].compiled->evaluation->steadyUntilMs() > now) {
			++finished_;
			continue;
		}
		ranAny_ = true;
		ref<CompiledExpr> compiled = parts_[i].compiled;
		parts_[i].handle = compiled->evaluation->evaluate([this, i](const CalcValue& v) { onPartValue(i, v); });
	}
	walking_ = false;
	if (dropped())
		return;
	if (finished_ == expressionCount_)
		renderAndRearm();
	else if (refreshMs_ != 0 && forceNotify_)
		render();
}

void LabelTemplate::onPartValue(size_t index, const CalcValue& value)
{
	parts_[index].text = value.toText();
	parts_[index].valued = true;
	// A value that comes while the walk still runs is counted there.
	if (++finished_ == expressionCount_ && !walking_)
		renderAndRearm();
}

void LabelTemplate::renderAndRearm()
{
	if (refreshMs_ != 0)
		rounds_->arm(*this, refreshMs_);
	else if (rounds_)
		rounds_->ended(*this);
	// With every value kept, only a link's interface can change the text.
	if (!ranAny_ && !forceNotify_ && !(link_ && linkInterface_))
		return;
	render();
}

void LabelTemplate::render()
{
	std::string text;
	for (const Part& part : parts_)
		text += part.text;
	if (link_ && linkInterface_)
		if (std::optional<LinkInterface> interface = linkInterface_(*link_))
			text = expandLinkInterfaceVars(*vars_, text, *interface);
	if (!forceNotify_ && text == last_)
		return;
	forceNotify_ = false;
	last_ = text;
	// The owner may let go of the template from its callback.
	ref<LabelTemplate> keep(this);
	Callback callback = callback_;
	callback(text);
}
