/*
 * Draws text fields, password fields and text areas, and carries text, scroll positions and
 * actions from the browser back to the components. Each renderHtml writes its element, adds focus,
 * tip and style through the shared base class, and ends by queueing an init item for the browser's
 * processor. Later changes go through the partial update manager where it can handle them,
 * otherwise the element is replaced. Messages from the browser end up in ClientInput rather than
 * being set on the component here.
 */
#include "webtoolkit/engine/text_peers.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/text_components.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

constexpr const char* kTextLibrary = "/ovk/core/js/TextComponent.js";
constexpr const char* kTextProcessor = "OVKTextComponent.MessageProcessor";

// Decides by which route a text area's text reaches the browser. renderInitDirective and
// TextAreaPeer::renderHtml both ask here, so the text is not sent twice.
bool textTravelsInDirective(const RenderContext* context)
{
	const ClientPropertyView* client = context ? context->getClientProperties() : nullptr;
	return client && client->getBoolean(clientprop::TEXTAREA_CONTENT);
}

}  // namespace

TextComponentPeer::TextComponentPeer()
{
	// What is registered here decides what renderUpdate can change in place: the box style
	// properties and the text. A changed property that the manager cannot process leads to
	// replacement of the whole element.
	addBoxStyleParticipants(*getPartialUpdateManager());
	getPartialUpdateManager()->add(prop::TEXT, new TextUpdate());
}

void TextComponentPeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	debugOut("TextComponentPeer::renderAdd(", componentDebugString(component), ")");
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void TextComponentPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced&)
{
	if (!update)
		return;
	// An update without changed properties goes to the manager as well; replacement needs both a
	// changed property and a refusal by canProcess.
	if (!update->hasUpdatedProperties() || getPartialUpdateManager()->canProcess(context, update))
		getPartialUpdateManager()->process(context, update);
	else
		replaceWhole(*this, context, update, targetId);
}

void TextComponentPeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	renderDisposeItem(context, component, kTextLibrary, kTextProcessor);
}

void TextComponentPeer::renderSetFocus(RenderContext* context, Component* component)
{
	if (context && component)
		windowupdate::renderSetFocus(context->getServerMessage(), getElementID(component));
}

void TextComponentPeer::processAction(ClientInput* input, Component* component, XMLNode*)
{
	// The action has no data of its own, so its value is null.
	if (input && component)
		input->setComponentAction(component, prop::ACTION, nullptr);
}

// Text arrives as the content of the property element, scroll positions in its "value" attribute:
// a vertical scroll of "120" is stored as Extent(120). Scroll positions are taken for multiline
// components only, matching renderInitDirective, which sends them only for those.
void TextComponentPeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	auto* text = dynamic_cast<TextComponent*>(component);
	if (!input || !text || !property)
		return;
	int index = propertyName2Index(property->getAttr("name"));
	if (index == prop::TEXT) {
		debugOut("text changed");
		input->setComponentProperty(component, index, new OVKString(property->getValue()));
	} else if ((index == prop::HORIZONTAL_SCROLL || index == prop::VERTICAL_SCROLL) && text->isMultiline()) {
		debugOut(index == prop::HORIZONTAL_SCROLL ? "horiz scroll changed" : "vert scroll changed");
		input->setComponentProperty(component, index, new Extent(parseInt(property->getAttr("value"))));
	}
}

void TextComponentPeer::createBaseCssStyle(RenderContext* context, TextComponent* component, CssStyle& style)
{
	Look look = chooseLook(component);
	if (const Alignment* alignment = renderValue<Alignment>(component, prop::ALIGNMENT)) {
		std::string horizontal = alignmentrender::getHorCssValue(alignmentrender::getRenderedHor(alignment, component));
		// An empty result means there is no horizontal value to write, so text-align is left out.
		if (!horizontal.empty())
			style.setAttr("text-align", horizontal);
	}
	borderrender::renderToStyle(&style, look.border);
	colorrender::renderToStyle(&style, look.foreground, look.background);
	fontrender::renderToStyle(&style, look.font);
	fillimagerender::renderToStyle(&style, context, look.backgroundImage, 1);
	const std::pair<int, const char*> sizes[] = {{prop::INSETS, "padding"}, {prop::WIDTH, "width"},
		{prop::HEIGHT, "height"}};
	// Insets and extents share one loop because cssText takes either; a property that is not set
	// writes nothing.
	for (const auto& [property, name] : sizes)
		if (OVKObject* value = component->getRenderProperty(property))
			style.setAttr(name, cssText(value));
}

void TextComponentPeer::renderFocusAndTip(const Component* component, XMLNode* element)
{
	element->setAttr("tabindex", tabIndexText(component));
	std::string tip = component->getRenderStringProperty(prop::TOOL_TIP_TEXT);
	if (!tip.empty())
		element->setAttr("title", tip);
}

// Returns null without a server message; the item otherwise belongs to the message's directive and
// the caller may add to it. It is queued for the post-update phase, when the element named by
// "eid" is in the page.
XMLNode* TextComponentPeer::renderInitDirective(RenderContext* context, TextComponent* component)
{
	if (!context || !context->getServerMessage())
		return nullptr;
	ServerMessage* message = context->getServerMessage();
	message->addLibrary(kTextLibrary);
	Reference<XMLNode> init = message->getItemizedDirective(ServerMessage::POSTUPDATE, kTextProcessor, "init", false);
	XMLNode* item = appendElement(init.get(), "item");
	item->setAttr("eid", getElementID(component));
	// Single-line fields need none of this: TextFieldPeer writes their text and maximum length as
	// attributes of the input element.
	if (component->isMultiline()) {
		renderScrollPositions(component, item);
		if (component->getProperty(prop::MAXIMUM_LENGTH))
			item->setAttr("maximum-length", std::to_string(component->getIntProperty(prop::MAXIMUM_LENGTH, 0)));
		if (textTravelsInDirective(context) && !component->getText().empty())
			item->setAttr("text", component->getText());
	}
	// Written only for a disabled component; the same goes for "server-notify" below, which
	// appears only when there are action listeners.
	if (!component->isRenderEnabled())
		item->setAttr("enabled", "false");
	if (component->hasActionListeners())
		item->setAttr("server-notify", "true");
	return item;
}

void TextFieldPeer::renderHtml(RenderContext* context, ServerComponentUpdate*, XMLNode* parent, Component* component)
{
	auto* field = dynamic_cast<TextComponent*>(component);
	if (!field || !parent)
		return;
	XMLNode* input = appendElement(parent, "input");
	input->setAttr("id", getElementID(field));
	input->setAttr("type", dynamic_cast<PasswordField*>(field) ? "password" : "text");
	if (!field->getText().empty())
		input->setAttr("value", field->getText());
	renderFocusAndTip(field, input);
	// 0 stands for no limit, both as the default and as a set value, so no attribute is written
	// for it.
	int maximum = field->getRenderIntProperty(prop::MAXIMUM_LENGTH, 0);
	if (maximum != 0)
		input->setAttr("maxlength", std::to_string(maximum));
	CssStyle style;
	createBaseCssStyle(context, field, style);
	style.renderToElement(input);
	renderInitDirective(context, field);
}

void TextAreaPeer::renderHtml(RenderContext* context, ServerComponentUpdate*, XMLNode* parent, Component* component)
{
	auto* area = dynamic_cast<TextComponent*>(component);
	if (!area || !parent)
		return;
	XMLNode* textarea = appendElement(parent, "textarea");
	textarea->setAttr("id", getElementID(area));
	renderFocusAndTip(area, textarea);
	// Skipped when the text goes into the init item instead; the condition mirrors the one in
	// renderInitDirective.
	if (!area->getText().empty() && context && context->getClientProperties() && !textTravelsInDirective(context))
		textarea->setValue(area->getText());
	CssStyle style;
	createBaseCssStyle(context, area, style);
	style.renderToElement(textarea);
	renderInitDirective(context, area);
}

}  // namespace ovk
