/*
 * Turns changed component properties into small directives, so that a component need not be drawn
 * again. A manager looks up each changed property in its table and lets the participant found
 * there write the change. Ask canProcess before process: process passes over properties without a
 * participant, and their changes would be left out of the reply. Participants keep no state
 * between updates; they read the current value from the update's parent component.
 */
#include "webtoolkit/engine/partial_update.h"

#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/text_components.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

// A second participant for the same property replaces the first, so a peer can override a shared
// entry by adding its own later. The participant must not be null, since canProcess and process
// call it unchecked.
void PartialUpdateManager::add(int property, PartialUpdateParticipant* participant)
{
	participants_[property] = participant;
}

// One property without a willing participant makes the whole answer false, even if the rest could
// be rendered. No update, or one without property changes, gives true, and process then writes
// nothing.
bool PartialUpdateManager::canProcess(RenderContext* context, ServerComponentUpdate* update) const
{
	if (!update)
		return true;
	for (const auto& entry : update->getPropertyUpdates()) {
		auto it = participants_.find(entry.first);
		if (it == participants_.end() || !it->second->canRenderProperty(context, update))
			return false;
	}
	return true;
}

// Doesn't ask canRenderProperty again; it relies on the earlier canProcess call for that.
void PartialUpdateManager::process(RenderContext* context, ServerComponentUpdate* update) const
{
	if (!update)
		return;
	for (const auto& entry : update->getPropertyUpdates()) {
		auto it = participants_.find(entry.first);
		if (it != participants_.end())
			it->second->renderProperty(context, update);
	}
}

// The target element is the component's id plus the suffix: "c_5" with the suffix "_x" addresses
// "c_5_x", and an empty suffix addresses the component's own element.
void StyleUpdate::renderProperty(RenderContext* context, ServerComponentUpdate* update)
{
	if (!context || !update || !update->getParent())
		return;
	Component* component = update->getParent();
	OVKObject* value = component->getRenderProperty(property_);
	// A property without a value is still sent, with empty text, because setting a style to an
	// empty string in the browser removes it.
	renderStyleUpdate(context->getServerMessage(), getElementID(component) + idSuffix_, styleName_,
		value ? cssText(value) : std::string());
}

// A value of another type gives empty text, as the cast then yields null; the colour and border
// versions work alike.
std::string InsetsUpdate::cssText(const OVKObject* value) const
{
	const Insets* insets = dynamic_cast<const Insets*>(value);
	return insets ? insets->cssVal() : std::string();
}

std::string ColorUpdate::cssText(const OVKObject* value) const
{
	const Color* color = dynamic_cast<const Color*>(value);
	return color ? color->cssVal() : std::string();
}

std::string BorderUpdate::cssText(const OVKObject* value) const
{
	const Border* border = dynamic_cast<const Border*>(value);
	return border ? border->cssVal() : std::string();
}

// Sends the component's whole current text, not a difference. A parent that is not a text
// component is passed over.
void TextUpdate::renderProperty(RenderContext* context, ServerComponentUpdate* update)
{
	TextComponent* text = update ? dynamic_cast<TextComponent*>(update->getParent()) : nullptr;
	if (!context || !text || !context->getServerMessage())
		return;
	Reference<XMLNode> setText = context->getServerMessage()->getItemizedDirective(ServerMessage::POSTUPDATE,
		"OVKTextComponent.MessageProcessor", "set-text", false);
	XMLNode* item = appendElement(setText.get(), "item");
	item->setAttr("eid", getElementID(text));
	item->setAttr("text", text->getText());
}

void WindowUpdate::renderProperty(RenderContext* context, ServerComponentUpdate* update)
{
	if (!context || !update || !update->getParent())
		return;
	// An empty or unset title writes no directive.
	std::string title = update->getParent()->getRenderStringProperty(prop::TITLE);
	if (!title.empty())
		windowupdate::renderWindowTitle(context->getServerMessage(), title);
}

// The cast gives null for a parent that is not a content pane, and renderScrollDirective returns
// on null.
void ScrollUpdate::renderProperty(RenderContext* context, ServerComponentUpdate* update)
{
	if (context && update)
		renderScrollDirective(context, dynamic_cast<ContentPane*>(update->getParent()), horizontal_);
}

void SeparatorPosUpdate::renderProperty(RenderContext* context, ServerComponentUpdate* update)
{
	if (context && update)
		renderSetSeparatorPositionDirective(context, dynamic_cast<SplitPane*>(update->getParent()));
}

// Open to callers besides ScrollUpdate, so it checks its arguments itself.
void renderScrollDirective(RenderContext* context, ContentPane* pane, bool horizontal)
{
	if (!context || !pane || !context->getServerMessage())
		return;
	Reference<XMLNode> directive = context->getServerMessage()->appendPartDirective(ServerMessage::POSTUPDATE,
		"OVKContentPane.MessageProcessor", horizontal ? "scroll-horizontal" : "scroll-vertical");
	const Extent* position = dynamic_cast<const Extent*>(
		pane->getRenderProperty(horizontal ? prop::HORIZONTAL_SCROLL : prop::VERTICAL_SCROLL));
	directive->setAttr("eid", getElementID(pane));
	// Without a set position the pane is sent to zero, in the same CSS form as a set one.
	directive->setAttr("position", position ? position->cssVal() : Extent(0).cssVal());
}

// Like the scroll directive, it needs no update, just the pane, and reads the position from its
// render property.
void renderSetSeparatorPositionDirective(RenderContext* context, SplitPane* pane)
{
	if (!pane || !context || !context->getServerMessage())
		return;
	Reference<XMLNode> part = context->getServerMessage()->addPart(ServerMessage::REMOVE,
		"OVKSplitPane.MessageProcessor");
	const Extent* position = dynamic_cast<const Extent*>(pane->getRenderProperty(prop::SEPARATOR_POSITION));
	XMLNode* directive = appendElement(part.get(), "set-separator-position");
	directive->setAttr("eid", getElementID(pane));
	// Written as a bare number, unlike the scroll position's CSS text; a pane without a separator
	// position gets 100.
	directive->setAttr("position", std::to_string(position ? position->toPixels(100) : 100));
}

// The suffixes are empty, so the styles land on the component's own element. The style names are
// those of the browser's script style object, hence "backgroundColor" and not "background-color".
void addBoxStyleParticipants(PartialUpdateManager& manager)
{
	manager.add(prop::BORDER, new BorderUpdate(prop::BORDER, "", "border"));
	manager.add(prop::FOREGROUND, new ColorUpdate(prop::FOREGROUND, "", "color"));
	manager.add(prop::BACKGROUND, new ColorUpdate(prop::BACKGROUND, "", "backgroundColor"));
	manager.add(prop::INSETS, new InsetsUpdate(prop::INSETS, "", "padding"));
}

}  // namespace ovk
