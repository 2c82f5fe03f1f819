// Push buttons, check boxes and radio buttons, and the group that keeps at
// most one radio button of it selected.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/listeners.h"

namespace ovk {

// Keeps its visual attributes as component properties under prop indices instead of as fields.
// Setters that go through setProperty therefore also report the change to the application once the
// button is registered.
class AbstractButton : public Component, public ActionListenerSupport {
public:
	ComponentKind kind() const override { return ComponentKind::AbstractButton; }
	// No component is a valid child of a button, and the subclasses here keep that rule.
	bool isValidChild(Component*) const override { return false; }
	// A click (69) fires the action listeners with the stored command.
	void processInput(int index, OVKObject* value) override;

	void setText(const std::string& t) { setStringProperty(prop::TEXT, t); }
	// An unset text reads as an empty string, so the two cases cannot be told apart here.
	std::string getText() const { return getStringProperty(prop::TEXT); }
	void setToolTip(const std::string& t) { setStringProperty(prop::TOOL_TIP_TEXT, t); }
	std::string getToolTip() const { return getStringProperty(prop::TOOL_TIP_TEXT); }
	void setIcon(const std::string& url) { setStringProperty(prop::ICON, url); }
	std::string getIcon() const { return getStringProperty(prop::ICON); }
	void setRolloverIcon(const std::string& url) { setStringProperty(prop::ROLLOVER_ICON, url); }
	std::string getRolloverIcon() const { return getStringProperty(prop::ROLLOVER_ICON); }
	void setBorder(Border* b) { setProperty(prop::BORDER, b); }
	// Typed as the base class, so a caller that needs the Border itself has to cast the result.
	OVKObject* getBorder() const { return getProperty(prop::BORDER); }
	void setRolloverBorder(Border* b) { setProperty(prop::ROLLOVER_BORDER, b); }
	void setPressedBorder(Border* b) { setProperty(prop::PRESSED_BORDER, b); }
	OVKObject* getPressedBorder() const { return getProperty(prop::PRESSED_BORDER); }
	void setWidth(Extent* e) { setProperty(prop::WIDTH, e); }
	OVKObject* getWidth() const { return getProperty(prop::WIDTH); }
	void setHeight(Extent* e) { setProperty(prop::HEIGHT, e); }
	OVKObject* getHeight() const { return getProperty(prop::HEIGHT); }
	void setAlignment(Alignment* a) { setProperty(prop::ALIGNMENT, a); }
	OVKObject* getAlignment() const { return getProperty(prop::ALIGNMENT); }
	void setInsets(Insets* i) { setProperty(prop::INSETS, i); }
	OVKObject* getInsets() const { return getProperty(prop::INSETS); }
	void setIconTextMargin(Extent* e) { setProperty(prop::ICON_TEXT_MARGIN, e); }
	OVKObject* getIconTextMargin() const { return getProperty(prop::ICON_TEXT_MARGIN); }
	void setBackgroundImage(FillImage* i) { setProperty(prop::BACKGROUND_IMAGE, i); }
	OVKObject* getBackgroundImage() const { return getProperty(prop::BACKGROUND_IMAGE); }
	void setRolloverBackground(Color* c) { setProperty(prop::ROLLOVER_BACKGROUND, c); }
	void setRolloverForeground(Color* c) { setProperty(prop::ROLLOVER_FOREGROUND, c); }
	void setPressedBackground(Color* c) { setProperty(prop::PRESSED_BACKGROUND, c); }
	void setPressedForeground(Color* c) { setProperty(prop::PRESSED_FOREGROUND, c); }
	void setRolloverFont(Font* f) { setProperty(prop::ROLLOVER_FONT, f); }
	void setPressedFont(Font* f) { setProperty(prop::PRESSED_FONT, f); }
	void setLineWrap(bool b) { setBoolProperty(prop::LINE_WRAP, b); }
	// False when the property has not been set.
	bool isLineWrap() const { return getBoolProperty(prop::LINE_WRAP, false); }
	void setRolloverEnabled(bool b) { setBoolProperty(prop::ROLLOVER_ENABLED, b); }
	bool isRolloverEnabled() const { return getBoolProperty(prop::ROLLOVER_ENABLED, false); }
	void setPressedEnabled(bool b) { setBoolProperty(prop::PRESSED_ENABLED, b); }
	bool isPressedEnabled() const { return getBoolProperty(prop::PRESSED_ENABLED, false); }
	OVKObject* getDisabledBackground() const { return getProperty(prop::DISABLED_BACKGROUND); }
	OVKObject* getDisabledForeground() const { return getProperty(prop::DISABLED_FOREGROUND); }
	OVKObject* getDisabledBorder() const { return getProperty(prop::DISABLED_BORDER); }
	OVKObject* getDisabledFont() const { return getProperty(prop::DISABLED_FONT); }
};

// Adds no state to the base, only its own kind, which selects the class name, the peer and the
// starting point of the style lookup.
class Button : public AbstractButton {
public:
	Button() = default;
	explicit Button(const std::string& text) { setText(text); }
	// Both setters run even for empty strings, whereas the RadioButton constructor skips an empty
	// text.
	Button(const std::string& text, const std::string& icon)
	{
		setText(text);
		setIcon(icon);
	}
	ComponentKind kind() const override { return ComponentKind::Button; }
};

// The state icons a two-state button shows.
struct StateIcons {
	// The tables in buttons.cpp fill these fields by position, so a change of their order must be
	// made there as well.
	const char* off;
	const char* on;
	const char* rollover;
	const char* rolloverSelected;
	const char* pressed;
	const char* pressedSelected;
};

// Adds a two-state selection to a button. The state is a plain field and not a property, so
// setSelected announces it with a change event instead of firePropertyChange.
class ToggleButton : public AbstractButton, public ChangeListenerSupport {
public:
	ComponentKind kind() const override { return ComponentKind::ToggleButton; }
	// Also applies a selected state (170) the browser sends.
	void processInput(int index, OVKObject* value) override;
	bool isSelected() const { return selected_; }
	// Fires the change listeners when the state changes.
	void setSelected(bool selected);
	// Returned by reference, so an override must hand out storage that outlives the call; the
	// overrides here use static tables.
	virtual const StateIcons& stateIcons() const = 0;

private:
	// Written only in setSelected, so a subclass cannot change the state without the listeners
	// hearing of it.
	bool selected_ = false;
};

// Toggles on its own, without a group; it adds only its kind and its icons.
class CheckBox : public ToggleButton {
public:
	CheckBox() = default;
	explicit CheckBox(const std::string& text) { setText(text); }
	ComponentKind kind() const override { return ComponentKind::CheckBox; }
	const StateIcons& stateIcons() const override;
};

class ButtonGroup;

// Listens to its own change events, so its group learns of a selection whether the browser or the
// program made it.
class RadioButton : public ToggleButton, public ChangeListener {
public:
	explicit RadioButton(const std::string& text = "");
	ComponentKind kind() const override { return ComponentKind::RadioButton; }
	const StateIcons& stateIcons() const override;
	// Leaves the old group before joining the new one; null only leaves. The BUTTON_GROUP change
	// is reported even when the group stays the same, and the button then moves to the end of the
	// list.
	void setGroup(ButtonGroup* group);
	ButtonGroup* getGroup() const { return group_; }
	void stateChanged(ChangeEvent* event) override;

private:
	// The group writes group_ directly when it adds or drops a button, which keeps both sides of
	// the link in step.
	friend class ButtonGroup;
	ButtonGroup* group_ = nullptr;  // not owned: the group owns its buttons
};

class Application;

// Holds counted references to its buttons while they point back with a raw pointer, so the two
// form no reference cycle. The raw pointers are cleared when the group drops its buttons or is
// destroyed. The selection is not stored: getSelected searches the buttons for it.
class ButtonGroup : public OVKObject {
public:
	// Without an application no id is generated and getRenderID returns an empty string.
	explicit ButtonGroup(Application* application = nullptr);
	~ButtonGroup() override;
	std::string getClassName() const override { return "ButtonGroup"; }
	std::string getRenderID() const { return renderId_; }
	void addButton(RadioButton* button);
	// A button the group drops no longer names the group.
	void removeButton(RadioButton* button);
	void clear();
	// Deselects every other button when `button` is selected.
	void updateSelection(RadioButton* button);
	// The first selected button in the order of adding, or null when none is selected.
	RadioButton* getSelected() const;
	// This is the live list: copy it before a loop whose body can change the group, as
	// updateSelection does.
	const std::vector<Reference<RadioButton>>& getButtons() const { return buttons_; }

private:
	std::vector<Reference<RadioButton>> buttons_;
	std::string renderId_;
};

}  // namespace ovk
