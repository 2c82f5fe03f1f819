/*
 * Turns browser input into button events and keeps a radio group to one selection. A click fires
 * the action listeners; a selected input goes to setSelected, which fires the change listeners
 * only when the state differs. A radio button listens to itself, so that event reaches its group's
 * updateSelection, which deselects the others. Their own events come back to updateSelection too,
 * but it returns at once for an unselected button, and so the chain ends.
 */
#include "webtoolkit/core/buttons.h"

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/debug_out.h"

#include <algorithm>

namespace ovk {

void AbstractButton::processInput(int index, OVKObject*)
{
	if (index == prop::CLICK)
		fireActionEvent(this);
}

void ToggleButton::processInput(int index, OVKObject* value)
{
	debugOut("ToggleButton::processInput(", index, ", ", value ? value->getClassName() : "", ")");
	// Listeners fired by the click may drop the last reference to this button, and setSelected
	// still needs it afterwards.
	auto self = keepAlive(this);
	AbstractButton::processInput(index, value);
	if (index == prop::SELECTED && value)
		setSelected(value->boolValue());
}

void ToggleButton::setSelected(bool selected)
{
	if (selected == selected_)
		return;
	selected_ = selected;
	fireStateChanged(this);
}

const StateIcons& CheckBox::stateIcons() const
{
	static constexpr StateIcons kIcons = {"/ovk/core/img/CheckBoxOff.gif", "/ovk/core/img/CheckBoxOn.gif",
		"/ovk/core/img/CheckBoxRolloverOn.gif", "/ovk/core/img/CheckBoxRolloverOff.gif",
		"/ovk/core/img/CheckBoxPressedOff.gif", "/ovk/core/img/CheckBoxPressedOff.gif"};
	return kIcons;
}

RadioButton::RadioButton(const std::string& text)
{
	if (!text.empty())
		setText(text);
	// The button hears its own state changes, to keep its group consistent.
	addChangeListener(this);
}

const StateIcons& RadioButton::stateIcons() const
{
	static constexpr StateIcons kIcons = {"/ovk/core/img/RadioButtonOff.gif", "/ovk/core/img/RadioButtonOn.gif",
		"/ovk/core/img/RadioButtonRolloverOn.gif", "/ovk/core/img/RadioButtonRolloverOff.gif",
		"/ovk/core/img/RadioButtonPressedOff.gif", "/ovk/core/img/RadioButtonPressedOff.gif"};
	return kIcons;
}

void RadioButton::setGroup(ButtonGroup* group)
{
	// The old group's reference may be the last one to this button.
	auto self = keepAlive(this);
	ButtonGroup* old = group_;
	if (old)
		old->removeButton(this);
	group_ = group;
	if (group)
		group->addButton(this);
	firePropertyChange(prop::BUTTON_GROUP, old, group);
}

void RadioButton::stateChanged(ChangeEvent* event)
{
	debugOut("RadioButton::stateChanged()");
	if (event && event->getSource() == static_cast<OVKObject*>(static_cast<Component*>(this)) && group_)
		group_->updateSelection(this);
}

ButtonGroup::ButtonGroup(Application* application)
{
	if (application)
		renderId_ = application->generateID();
}

ButtonGroup::~ButtonGroup()
{
	clear();
}

void ButtonGroup::addButton(RadioButton* button)
{
	if (!button)
		return;
	buttons_.push_back(button);
	button->group_ = this;
	// A button that arrives selected takes the selection from the others; an unselected one
	// changes nothing.
	updateSelection(button);
}

void ButtonGroup::removeButton(RadioButton* button)
{
	auto it = std::find(buttons_.begin(), buttons_.end(), button);
	if (!button || it == buttons_.end())
		return;
	// Keeps the button alive past the erase, since group_ is still read and cleared below.
	Reference<RadioButton> held = *it;
	buttons_.erase(it);
	// addButton does not check for duplicates, so a button added twice and removed once is still
	// listed and keeps its group pointer.
	if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end() && button->group_ == this)
		button->group_ = nullptr;
}

void ButtonGroup::clear()
{
	std::vector<Reference<RadioButton>> dropped;
	// Swapped out first, so the group is already empty when releasing the references destroys
	// buttons.
	dropped.swap(buttons_);
	for (Reference<RadioButton>& button : dropped)
		if (button->group_ == this)
			button->group_ = nullptr;
}

void ButtonGroup::updateSelection(RadioButton* button)
{
	if (!button || !button->isSelected())
		return;
	debugOut("ButtonGroup::updateSelection(", button->getRenderID(), ")");
	// A copy, because listeners fired by setSelected may add or remove buttons during the loop.
	std::vector<Reference<RadioButton>> buttons = buttons_;
	for (Reference<RadioButton>& other : buttons)
		if (other != button)
			other->setSelected(false);
}

RadioButton* ButtonGroup::getSelected() const
{
	for (const Reference<RadioButton>& button : buttons_)
		if (button->isSelected())
			return button.get();
	return nullptr;
}

} // namespace ovk
