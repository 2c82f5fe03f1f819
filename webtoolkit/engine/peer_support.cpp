/*
 * Turns components and style values into the XML directives and CSS text that peers send to the
 * browser. A peer's add can go through renderAddAsDomAdd, which calls back into that peer's
 * renderHtml, while children are handed on to the peer that peerOf finds for them. Disposal is
 * written either as one item in a directive or as a directive for the component, and each form has
 * a variant that requests the library first. PartialPeer holds the manager that is asked whether
 * an update can stay in place; replaceWhole serves the updates that cannot.
 */
#include "webtoolkit/engine/peer_support.h"

#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/xml_text.h"

#include <charconv>

namespace ovk {

void renderAddAsDomAdd(ComponentPeer& peer, RenderContext* context, ServerComponentUpdate* update,
	const std::string& targetId, Component* component)
{
	if (!context || !component || !context->getServerMessage())
		return;
	XMLNode* domAdd = renderElementAdd(context->getServerMessage());
	// The markup is built under a detached "content" node, which the reference keeps alive until
	// renderElementAddContent has taken it over for the target id.
	Reference<XMLNode> content = new XMLNode("content");
	peer.renderHtml(context, update, content.get(), component);
	renderElementAddContent(domAdd, targetId, content.get());
}

void replaceWhole(ComponentPeer& peer, RenderContext* context, ServerComponentUpdate* update,
	const std::string& targetId)
{
	if (!context || !update || !update->getParent())
		return;
	// The removal has to precede the add: the new markup carries the same element id, so a later
	// removal would hit the fresh element.
	renderElementRemove(context->getServerMessage(), getElementID(update->getParent()));
	peer.renderAdd(context, update, targetId, update->getParent());
}

void renderChildInto(RenderContext* context, ServerComponentUpdate* update, XMLNode* element, Component* child,
	const std::string& containerId)
{
	if (ComponentPeer* peer = peerOf(child))
		peer->renderDomUpdate(context, update, element, child, containerId);
}

void renderChildAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* child)
{
	if (ComponentPeer* peer = peerOf(child))
		peer->renderAdd(context, update, targetId, child);
}

void appendDisposeItem(RenderContext* context, const Component* component, const char* processor)
{
	if (!context || !context->getServerMessage() || !component)
		return;
	Reference<XMLNode> dispose = context->getServerMessage()->getItemizedDirective(ServerMessage::PREREMOVE, processor,
		"dispose", false);
	appendElement(dispose.get(), "item")->setAttr("eid", getElementID(component));
}

void renderDisposeItem(RenderContext* context, const Component* component, const char* library, const char* processor)
{
	// The guard is repeated here because addLibrary uses the message before appendDisposeItem
	// makes its own check.
	if (!context || !context->getServerMessage() || !component)
		return;
	context->getServerMessage()->addLibrary(library);
	appendDisposeItem(context, component, processor);
}

void appendDisposePart(RenderContext* context, const Component* component, const char* processor)
{
	if (!context || !context->getServerMessage() || !component)
		return;
	context->getServerMessage()
		->appendPartDirective(ServerMessage::PREREMOVE, processor, "dispose")
		->setAttr("eid", getElementID(component));
}

void renderDisposePart(RenderContext* context, const Component* component, const char* library, const char* processor)
{
	if (!context || !context->getServerMessage() || !component)
		return;
	context->getServerMessage()->addLibrary(library);
	appendDisposePart(context, component, processor);
}

void renderScrollPositions(const Component* component, XMLNode* item)
{
	const std::pair<int, const char*> scrolls[] = {{prop::HORIZONTAL_SCROLL, "horizontal-scroll"},
		{prop::VERTICAL_SCROLL, "vertical-scroll"}};
	for (const auto& [property, attribute] : scrolls) {
		const Extent* position = renderValue<Extent>(component, property);
		if (position && position->getValue() != 0)
			item->setAttr(attribute, position->cssVal());
	}
}

std::string tabIndexText(const Component* component)
{
	return component->isFocusTraversalParticipant() ? std::to_string(component->getFocusTraversalIndex()) : "-1";
}

// A null value fails each cast and ends as "", as does an object of a type not tested here.
std::string cssText(const OVKObject* value)
{
	if (const Extent* e = dynamic_cast<const Extent*>(value))
		return e->cssVal();
	if (const Color* c = dynamic_cast<const Color*>(value))
		return c->cssVal();
	if (const Insets* i = dynamic_cast<const Insets*>(value))
		return i->cssVal();
	if (const Border* b = dynamic_cast<const Border*>(value))
		return b->cssVal();
	return "";
}

std::string halfPixels(int value)
{
	// Sign and magnitude are split so that negatives keep both sign and fraction: -3 becomes "-",
	// 1 and ".5px", and -1 becomes "-0.5px", where plain integer division would give 0 and lose
	// the sign.
	std::string sign = value < 0 ? "-" : "";
	int magnitude = value < 0 ? -value : value;
	return sign + std::to_string(magnitude / 2) + (magnitude % 2 ? ".5px" : "px");
}

XMLNode* createWidthSpacer()
{
	XMLNode* div = new XMLNode("div");
	div->setAttr("style", "font-size:50px;height:0px;overflow:hidden;");
	std::string dots;
	for (int i = 0; i < 74; ++i)
		dots += ". ";
	div->appendValue(dots);
	return div;
}

int parseInt(const std::string& text)
{
	int value = 0;
	const char* begin = text.data();
	const char* end = begin + text.size();
	// std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over first.
	if (begin != end && *begin == '+')
		++begin;
	auto result = std::from_chars(begin, end, value);
	// Parsing stops at the first character that is no digit, so "12px" gives 12; empty text, a
	// leading blank or a number too large for int sets the error code and gives 0.
	return result.ec == std::errc() ? value : 0;
}

Look chooseLook(const Component* c)
{
	Look look;
	look.border = renderValue<Border>(c, prop::BORDER);
	look.foreground = renderValue<Color>(c, prop::FOREGROUND);
	look.background = renderValue<Color>(c, prop::BACKGROUND);
	look.font = renderValue<Font>(c, prop::FONT);
	look.backgroundImage = renderValue<FillImage>(c, prop::BACKGROUND_IMAGE);
	if (c->isRenderEnabled())
		return look;
	auto replace = [](auto& value, auto* disabled) {
		if (disabled)
			value = disabled;
	};
	const Color* disabledBackground = renderValue<Color>(c, prop::DISABLED_BACKGROUND);
	const FillImage* disabledImage = renderValue<FillImage>(c, prop::DISABLED_BACKGROUND_IMAGE);
	// A disabled background of either sort displaces the enabled image, even with null: when only
	// a disabled colour is set, the image is dropped so that it cannot cover that colour.
	if (disabledBackground || disabledImage)
		look.backgroundImage = disabledImage;
	replace(look.background, disabledBackground);
	replace(look.border, renderValue<Border>(c, prop::DISABLED_BORDER));
	replace(look.foreground, renderValue<Color>(c, prop::DISABLED_FOREGROUND));
	replace(look.font, renderValue<Font>(c, prop::DISABLED_FONT));
	return look;
}

PartialPeer::PartialPeer() : partial_(new PartialUpdateManager()) {}

PartialPeer::~PartialPeer() = default;

PartialUpdateManager* PartialPeer::getPartialUpdateManager() const { return partial_.get(); }

// Changed layout data in a child rules out the in-place path before the manager is asked. The
// update must not be null.
bool PartialPeer::canRenderInPlace(RenderContext* context, ServerComponentUpdate* update) const
{
	return !update->hasUpdatedLayoutDataChildren() && partial_->canProcess(context, update);
}

}  // namespace ovk
