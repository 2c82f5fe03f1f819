// Text inputs: TextField (one line), PasswordField (one line, hidden) and
// TextArea (several lines with scroll positions). Their state is all in
// properties; typed text and the enter key arrive as browser input.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/listeners.h"

namespace ovk {

class TextComponent : public BoxedComponent<Component>, public ChangeListenerSupport, public ActionListenerSupport {
public:
	TextComponent() = default;
	explicit TextComponent(const std::string& text) { TextComponent::setText(text); }
	ComponentKind kind() const override { return ComponentKind::TextComponent; }
	bool isValidChild(Component*) const override { return false; }
	void processInput(int index, OVKObject* value) override;
	virtual bool isMultiline() const { return false; }
	// Cut to the maximum length, if one is set, at a character boundary.
	virtual void setText(const std::string& text);
	std::string getText() const { return getStringProperty(prop::TEXT); }
	// A negative length removes the limit.
	void setMaxLength(int length);
	int getMaxLength() const { return getIntProperty(prop::MAXIMUM_LENGTH, -1); }
	void setToolTipText(const std::string& t) { setStringProperty(prop::TOOL_TIP_TEXT, t); }
	std::string getToolTip() const { return getStringProperty(prop::TOOL_TIP_TEXT); }
	void setAlignment(Alignment* a) { setProperty(prop::ALIGNMENT, a); }
	Alignment* getAlignment() const { return getPropertyAs<Alignment>(prop::ALIGNMENT); }
	void setBackgroundImage(FillImage* i) { setProperty(prop::BACKGROUND_IMAGE, i); }
	FillImage* getBackgroundImage() const { return getPropertyAs<FillImage>(prop::BACKGROUND_IMAGE); }
	Color* getDisabledBackground() const { return getPropertyAs<Color>(prop::DISABLED_BACKGROUND); }
	void setDisabledBackgroundImage(FillImage* i) { setProperty(prop::DISABLED_BACKGROUND_IMAGE, i); }
	FillImage* getDisabledBackgroundImage() const { return getPropertyAs<FillImage>(prop::DISABLED_BACKGROUND_IMAGE); }
	void setDisabledBorder(Border* b) { setProperty(prop::DISABLED_BORDER, b); }
	Border* getDisabledBorder() const { return getPropertyAs<Border>(prop::DISABLED_BORDER); }
	void setDisabledFont(Font* f) { setProperty(prop::DISABLED_FONT, f); }
	Font* getDisabledFont() const { return getPropertyAs<Font>(prop::DISABLED_FONT); }
	void setDisabledForeground(Color* c) { setProperty(prop::DISABLED_FOREGROUND, c); }
	Color* getDisabledForeground() const { return getPropertyAs<Color>(prop::DISABLED_FOREGROUND); }
};

class TextField : public TextComponent {
public:
	TextField() = default;
	explicit TextField(const std::string& text) : TextComponent(text) {}
	// The width is the column count in ex.
	TextField(const std::string& text, int columns) : TextComponent(text) { setWidth(new Extent(columns, Extent::EX)); }
	ComponentKind kind() const override { return ComponentKind::TextField; }
	// The "type" of the browser's input element.
	virtual std::string inputType() const { return "text"; }
};

class PasswordField : public TextField {
public:
	ComponentKind kind() const override { return ComponentKind::PasswordField; }
	std::string inputType() const override { return "password"; }
};

class TextArea : public TextComponent {
public:
	TextArea() = default;
	explicit TextArea(const std::string& text) : TextComponent(text) {}
	// Width and height in em.
	TextArea(const std::string& text, int columns, int rows) : TextComponent(text)
	{
		setWidth(new Extent(columns, Extent::EM));
		setHeight(new Extent(rows, Extent::EM));
	}
	ComponentKind kind() const override { return ComponentKind::TextArea; }
	bool isMultiline() const override { return true; }
	void processInput(int index, OVKObject* value) override;
	void setHorizontalScroll(Extent* e) { setProperty(prop::HORIZONTAL_SCROLL, e); }
	Extent* getHorizontalScroll() const { return getPropertyAs<Extent>(prop::HORIZONTAL_SCROLL); }
	void setVerticalScroll(Extent* e) { setProperty(prop::VERTICAL_SCROLL, e); }
	Extent* getVerticalScroll() const { return getPropertyAs<Extent>(prop::VERTICAL_SCROLL); }
};

// The longest prefix of at most `limit` bytes that ends at a UTF-8
// character boundary.
std::string cutAtCharacter(const std::string& text, size_t limit);

}  // namespace ovk
