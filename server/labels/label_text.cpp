// Splitting a label text into literals and bracketed expressions.
#include "server/labels/label_text.h"

LabelText::LabelText(CalcLanguage& language, const std::string& text)
{
	size_t partStart = 0, bracket = 0;  // where the current literal and bracket begin
	bool inBrackets = false, inString = false;
	for (size_t i = 0; i < text.size(); ++i) {
		char c = text[i];
		if (!inBrackets) {
			if (c == '[') {
				inBrackets = true;
				bracket = i;
			}
			continue;
		}
		if (c == '"') {
			inString = !inString;
		} else if (c == ']' && !inString) {
			// For "a[b]c" this runs at i = 3: the literal "a", the source "[b]" and the expression
			// "b" are stored, and partStart becomes 4.
			literals.push_back(text.substr(partStart, bracket - partStart));
			brackets.push_back(Bracket{text.substr(bracket, i + 1 - bracket),
				language.parseCached(text.substr(bracket + 1, i - bracket - 1))});
			inBrackets = false;
			partStart = i + 1;
		}
	}
	// partStart moves only past a closed bracket, so an unclosed one is still inside this tail.
	// The tail is stored even when empty, which keeps literals one longer than brackets.
	literals.push_back(text.substr(partStart));
}

LabelText::~LabelText()
{
	if (index_)
		index_->texts_.erase(this);
}

LabelTexts::~LabelTexts()
{
	texts_.forEach([](LabelText* text) { text->index_ = nullptr; });
}

ref<LabelText> LabelTexts::split(CalcLanguage& language, const std::string& text)
{
	auto key = std::make_pair(&language, text);
	if (LabelText* found = texts_.find(key))
		return ref<LabelText>(found);
	ref<LabelText> made(new LabelText(language, text));
	made->index_ = this;
	// ByText reads key_ to place the text, so it must be set before the insert.
	made->key_ = std::move(key);
	texts_.insert(made.get());
	return made;
}
