// A label's values and its rounds of evaluation.
#include "server/labels/label_template.h"

#include <algorithm>

#include "platform/bedrock/check.h"
#include "platform/courier/clock.h"

LabelTemplate::LabelTemplate(CalcLanguage& language, const std::string& text, uint32_t refreshMs, LabelRounds* rounds,
	RefObject* device, RefObject* link, Callback callback)
	: LabelTemplate(language, ref<LabelText>(new LabelText(language, text)), refreshMs, rounds, device, link,
		  std::move(callback))
{
}

LabelTemplate::LabelTemplate(CalcLanguage& language, ref<LabelText> text, uint32_t refreshMs, LabelRounds* rounds,
	RefObject* device, RefObject* link, Callback callback)
	: language_(language),
	  text_(std::move(text)),
	  rounds_(rounds),
	  callback_(std::move(callback)),
	  link_(link),
	  refreshMs_(refreshMs),
	  editsSeen_(language.edits())
{
	WDX_ASSERT(refreshMs == 0 || rounds);
	// A bracket that does not parse shows as written.
	const std::vector<LabelText::Bracket>& brackets = text_->brackets;
	valueCount_ = uint32_t(std::count_if(brackets.begin(), brackets.end(),
		[](const LabelText::Bracket& bracket) { return bool(bracket.parsed->root); }));
	if (valueCount_ != 0)
		values_ = std::make_unique<Value[]>(valueCount_);
	// A bracket that does not parse yet may once its function comes.
	if (!brackets.empty())
		device_ = device;
	for (uint32_t b = 0, v = 0; b < brackets.size(); ++b)
		if (brackets[b].parsed->root)
			values_[v++].bracket = b;
	if (rounds_) {
		rounds_->startSoon(*this);
		return;
	}
	firstRound_ = std::make_unique<zt::Timer>([this] { evaluateAll(); });
	firstRound_->start(std::chrono::milliseconds(0));
}

LabelTemplate::~LabelTemplate()
{
	if (firstRound_)
		firstRound_->stop();
}

void LabelTemplate::expandLinkInterface(const TemplateVars& vars, LinkInterfaceLookup lookup)
{
	if (reported() && !shownBefore_)
		shownBefore_ = std::make_unique<std::string>(joined());
	linkExpansion_ = std::make_unique<LinkExpansion>(LinkExpansion{&vars, std::move(lookup)});
}

std::string LabelTemplate::reportedText() const
{
	if (!reported())
		return {};
	return shownBefore_ ? *shownBefore_ : joined();
}

std::string LabelTemplate::joined() const
{
	const std::vector<LabelText::Bracket>& brackets = text_->brackets;
	std::string text = text_->literals.front();
	size_t next = 0;  // the first value not yet joined
	for (uint32_t b = 0; b < brackets.size(); ++b) {
		if (next < valueCount_ && values_[next].bracket == b)
			text += values_[next++].text;
		else
			text += brackets[b].source;
		text += text_->literals[b + 1];
	}
	if (link_ && linkExpansion_)
		if (std::optional<LinkInterface> interface = linkExpansion_->lookup(*link_))
			text = expandLinkInterfaceVars(*linkExpansion_->vars, text, *interface);
	return text;
}

void LabelTemplate::evaluateAll()
{
	ref<LabelTemplate> keep(this);
	finished_ = 0;
	walking_ = true;
	ranAny_ = false;
	if (editsSeen_ != language_.edits())
		takeNewDefinitions();
	const uint64_t now = zt::clock().monotonicMs();
	for (size_t i = 0; i < valueCount_ && !dropped(); ++i) {
		// A value that still holds would only come again: the label keeps it.
		if (values_[i].valued && values_[i].steadyUntilMs > now) {
			++finished_;
			continue;
		}
		ranAny_ = true;
		Value& value = values_[i];
		if (!value.compiled)
			value.compiled = compile(value);
		ref<CompiledExpr> compiled = value.compiled;
		ListenerHandle handle = compiled->evaluate([this, i](const CalcValue& v) { onPartValue(i, v); });
		// A value that came at once let its evaluation go already.
		if (value.compiled)
			value.handle = std::move(handle);
	}
	walking_ = false;
	if (dropped())
		return;
	if (finished_ == valueCount_)
		renderAndRearm();
	else if (refreshMs_ != 0 && forceNotify_)
		render();
}

void LabelTemplate::takeNewDefinitions()
{
	const uint32_t seen = editsSeen_;
	editsSeen_ = language_.edits();
	const std::vector<LabelText::Bracket>& brackets = text_->brackets;
	for (uint32_t i = 0; i < valueCount_; ++i)
		if (brackets[values_[i].bracket].parsed->changedSince(seen))
			values_[i].steadyUntilMs = 0;
	// The brackets that parse now and are no value yet.
	uint32_t added = 0;
	for (uint32_t b = 0, v = 0; b < brackets.size(); ++b) {
		if (v < valueCount_ && values_[v].bracket == b)
			++v;
		else if (brackets[b].parsed->root)
			++added;
	}
	if (added == 0)
		return;
	// Between rounds: no value waits for an evaluation.
	const uint32_t count = valueCount_ + added;
	auto grown = std::make_unique<Value[]>(count);
	for (uint32_t b = 0, v = 0, n = 0; b < brackets.size(); ++b) {
		if (v < valueCount_ && values_[v].bracket == b) {
			grown[n++] = std::move(values_[v++]);
		} else if (brackets[b].parsed->root) {
			// It shows as written until its first value.
			grown[n].text = brackets[b].source;
			grown[n++].bracket = b;
		}
	}
	values_ = std::move(grown);
	valueCount_ = count;
}

ref<CompiledExpr> LabelTemplate::compile(const Value& value)
{
	ParsedExpr& parsed = *text_->brackets[value.bracket].parsed;
	if (context_)
		return language_.compile(context_->device.get(), context_->link.get(), parsed);
	ref<CompiledExpr> compiled = language_.compile(device_.get(), link_.get(), parsed);
	context_ = compiled->context();
	device_ = nullptr;  // the context holds it
	return compiled;
}

void LabelTemplate::onPartValue(size_t index, const CalcValue& value)
{
	std::string text = value.toText();
	// The text reported so far, before its first value changes.
	if (reported() && !shownBefore_ && text != values_[index].text)
		shownBefore_ = std::make_unique<std::string>(joined());
	Value& part = values_[index];
	part.text = std::move(text);
	part.valued = true;
	part.steadyUntilMs = part.compiled->steadyUntilMs();
	if (part.compiled->idleWithoutMemory()) {
		part.handle = {};
		part.compiled = nullptr;
	}
	// A value that comes while the walk still runs is counted there.
	if (++finished_ == valueCount_ && !walking_)
		renderAndRearm();
}

void LabelTemplate::renderAndRearm()
{
	if (refreshMs_ != 0)
		rounds_->arm(*this, refreshMs_);
	else if (rounds_)
		rounds_->ended(*this);
	// With every value kept, only a link's interface can change the text.
	if (!ranAny_ && !forceNotify_ && !(link_ && linkExpansion_))
		return;
	render();
}

void LabelTemplate::render()
{
	std::string text = joined();
	const bool linkSpeaks = link_ && linkExpansion_;
	if (!forceNotify_ && (!shownBefore_ || *shownBefore_ == text)) {
		if (!linkSpeaks)
			shownBefore_.reset();
		return;
	}
	forceNotify_ = false;
	// Only the link's interface changes the text without a value's change.
	if (linkSpeaks)
		shownBefore_ = std::make_unique<std::string>(text);
	else
		shownBefore_.reset();
	// The owner may let go of the template from its callback.
	ref<LabelTemplate> keep(this);
	Callback callback = callback_;
	callback(text);
}
