#include "webtoolkit/core/text_components.h"

namespace ovk {

std::string cutAtCharacter(const std::string& text, size_t limit)
{
	if (text.size() <= limit)
		return text;
	size_t end = limit;
	// Continuation bytes are 10xxxxxx: step back to the start of the
	// character the limit falls into.
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
		--end;
	return text.substr(0, end);
}

void TextComponent::setText(const std::string& text)
{
	OVKObject* limit = getProperty(prop::MAXIMUM_LENGTH);
	int n = limit ? limit->intValue() : 0;
	setStringProperty(prop::TEXT, n > 0 ? cutAtCharacter(text, static_cast<size_t>(n)) : text);
}

void TextComponent::setMaxLength(int length)
{
	if (length < 0)
		setProperty(prop::MAXIMUM_LENGTH, nullptr);
	else
		setIntProperty(prop::MAXIMUM_LENGTH, length);
}

void TextComponent::processInput(int index, OVKObject* value)
{
	auto self = keepAlive(this);
	if (index == prop::TEXT) {
		const std::string text = value ? value->toString() : std::string();
		OVKObject* limit = getProperty(prop::MAXIMUM_LENGTH);
		const int n = limit ? limit->intValue() : 0;
		// The browser's own value object is stored when it needs no cut: the
		// reply then knows the text came from the browser and does not send it back.
		if (value && (n <= 0 || text.size() <= static_cast<size_t>(n)))
			setProperty(prop::TEXT, value);
		else
			setText(text);
		fireStateChanged(this);
	} else if (index == prop::ACTION) {
		fireActionEvent(this);
	}
}

void TextArea::processInput(int index, OVKObject* value)
{
	TextComponent::processInput(index, value);
	Extent* extent = dynamic_cast<Extent*>(value);
	if (index == prop::HORIZONTAL_SCROLL && extent)
		setHorizontalScroll(extent);
	else if (index == prop::VERTICAL_SCROLL && extent)
		setVerticalScroll(extent);
}

}  // namespace ovk
