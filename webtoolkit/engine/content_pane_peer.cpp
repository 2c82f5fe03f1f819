/*
 * Draws a content pane and its children as absolutely placed divs and turns later changes into DOM
 * edits. A first drawing starts at renderAdd; renderHtml writes the pane's div, an init item for
 * the browser's processor and one container div per visible child. renderUpdate later either draws
 * the whole pane again or applies the partial updates and then removes and adds child containers.
 * Additions and removals find a child's box by the id from getContainerID, so both must build it
 * the same way. The replaced set tells the caller which components were drawn anew.
 */
#include "webtoolkit/engine/content_pane_peer.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/xml_text.h"

#include <algorithm>

namespace ovk {

namespace {

constexpr const char* kContentPaneLibrary = "/ovk/core/js/ContentPane.js";
constexpr const char* kContentPaneProcessor = "OVKContentPane.MessageProcessor";

bool isFloating(const Reference<Component>& c) { return c->isFloatingPane(); }

// A child's box: absolutely placed, scrolling, inside the pane's insets.
void renderContentPosition(const Component* pane, XMLNode* div)
{
	CssStyle style;
	style.setAttr("position", "absolute");
	style.setAttr("overflow", "auto");
	// A pane without insets gets zero ones, so the child's box still has all four sides set and
	// stretches over the pane. The Reference keeps this object alive until the style has been
	// written.
	Reference<Insets> none = new Insets(0, 0);
	const Insets* insets = renderValue<Insets>(pane, prop::INSETS);
	renderPositionToStyle(insets ? insets : none.get(), &style);
	style.renderToElement(div);
}

}  // namespace

ContentPanePeer::ContentPanePeer()
{
	// With these two registered, renderUpdate can pass a scroll change to the partial update
	// manager instead of drawing the pane again. The flag is true for the horizontal axis.
	getPartialUpdateManager()->add(prop::HORIZONTAL_SCROLL, new ScrollUpdate(true));
	getPartialUpdateManager()->add(prop::VERTICAL_SCROLL, new ScrollUpdate(false));
}

// Takes the pane as an argument so that an id can be built without relying on the child's parent
// link; renderRemoveChildren needs this form. A null pane or child gives an empty id.
std::string ContentPanePeer::getContainerID(const Component* pane, const Component* child)
{
	if (!pane || !child)
		return "";
	return getElementID(pane) + child->getContainerIdPart() + getElementID(child);
}

std::string ContentPanePeer::getContainerID(Component* child)
{
	return child ? getContainerID(child->getParent(), child) : "";
}

void ContentPanePeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	debugOut("ContentPanePeer::renderAdd(", componentDebugString(component), ")");
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void ContentPanePeer::renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
	Component* pane)
{
	if (!parent || !context || !pane)
		return;
	// Only the script library needs a server message: without one the markup is still written, and
	// renderInitDirective skips its item too.
	if (ServerMessage* message = context->getServerMessage())
		message->addLibrary(kContentPaneLibrary);
	XMLNode* div = appendElement(parent, "div");
	div->setAttr("id", getElementID(pane));
	CssStyle style;
	style.setAttr("position", "absolute");
	style.setAttr("width", "100%");
	style.setAttr("height", "100%");
	// The pane itself clips; scrolling is left to the child boxes, which get "overflow: auto".
	style.setAttr("overflow", "hidden");
	// An absolutely placed element with a numeric z-index forms its own stacking context, so the
	// z-indexes of its children order them only within the pane.
	style.setAttr("z-index", "0");
	colorrender::renderToStyle(&style, pane);
	fontrender::renderToStyle(&style, pane);
	fillimagerender::renderToStyle(&style, context, renderValue<FillImage>(pane, prop::BACKGROUND_IMAGE), 0);
	style.renderToElement(div);
	renderInitDirective(context, pane);
	std::vector<Reference<Component>> children;
	pane->getVisibleComponents(children);
	for (const Reference<Component>& child : children)
		renderChild(context, update, div, pane, child.get());
}

void ContentPanePeer::renderChild(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
	Component* pane, Component* child)
{
	debugOut("ContentPanePeer::renderChild(", componentDebugString(child), ")");
	if (!context || !parent || !pane || !child)
		return;
	XMLNode* div = appendElement(parent, "div");
	std::string containerId = getContainerID(child);
	div->setAttr("id", containerId);
	renderContentPosition(pane, div);
	renderChildInto(context, update, div, child, containerId);
}

void ContentPanePeer::renderInitDirective(RenderContext* context, Component* pane)
{
	debugOut("ContentPanePeer::renderInitDirective()");
	if (!context || !context->getServerMessage())
		return;
	Reference<XMLNode> init = context->getServerMessage()->getItemizedDirective(ServerMessage::POSTUPDATE,
		kContentPaneProcessor, "init", false);
	XMLNode* item = appendElement(init.get(), "item");
	item->setAttr("eid", getElementID(pane));
	renderScrollPositions(pane, item);
}

void ContentPanePeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	renderDisposeItem(context, component, kContentPaneLibrary, kContentPaneProcessor);
}

void ContentPanePeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	debugOut("ContentPanePeer::renderUpdate(", targetId, ")");
	if (!update || !update->getParent())
		return;
	Component* pane = update->getParent();
	// When the change can't be made in place, the old element is removed first and the pane is
	// added again under the same id. The return matters: renderAdd has drawn the current children
	// already, so the child changes below must not be applied on top.
	if (!canRenderInPlace(context, update)) {
		renderElementRemove(context ? context->getServerMessage() : nullptr, getElementID(pane));
		renderAdd(context, update, targetId, pane);
		replaced.insert(pane);
		return;
	}
	getPartialUpdateManager()->process(context, update);
	if (update->hasAddedChildren() || update->hasRemovedChildren())
		renderContentChange(context, update, replaced);
}

void ContentPanePeer::renderContentChange(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced)
{
	debugOut("ContentPanePeer::renderContentChange()");
	const auto& added = update->getAddedChildren();
	const auto& removed = update->getRemovedChildren();
	// Window panes can come and go without touching the browser's object for the pane. An empty
	// list passes all_of, so adding a single window pane and removing nothing takes this branch.
	if (std::all_of(added.begin(), added.end(), isFloating) &&
		std::all_of(removed.begin(), removed.end(), isFloating)) {
		renderRemoveChildren(context, update);
		renderAddChildren(context, update, replaced);
		return;
	}
	Component* pane = update->getParent();
	// An ordinary child changed: the browser's object for the pane is disposed before the boxes
	// change and initialized again after they are in place. The pane counts as replaced although
	// its own div stays.
	appendDisposeItem(context, pane, kContentPaneProcessor);
	replaced.insert(pane);
	renderRemoveChildren(context, update);
	renderAddChildren(context, update, replaced);
	renderInitDirective(context, pane);
}

void ContentPanePeer::renderRemoveChildren(RenderContext* context, ServerComponentUpdate* update)
{
	debugOut("ContentPanePeer::renderRemoveChildren()");
	if (!context)
		return;
	// The pane comes from the update, since a removed child need no longer be attached to it.
	for (const Reference<Component>& child : update->getRemovedChildren())
		renderElementRemove(context->getServerMessage(), getContainerID(update->getParent(), child.get()));
}

void ContentPanePeer::renderAddChildren(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced)
{
	Component* pane = update->getParent();
	std::vector<Reference<Component>> visible;
	pane->getVisibleComponents(visible);
	if (visible.empty() || !context || !context->getServerMessage())
		return;
	// Runs from last to first because each box is inserted before its next visible sibling, which
	// must exist by then. With A, B, C visible and B, C added, C goes in with no sibling, then B
	// before C. Testing i before the decrement ends the loop at zero without wrapping the unsigned
	// index.
	for (size_t i = visible.size(); i-- > 0;) {
		Component* child = visible[i].get();
		// Only children that are both visible and newly added get a box; those already in the
		// browser serve just as siblings to insert before.
		if (!update->hasAddedChild(child))
			continue;
		XMLNode* domAdd = renderElementAdd(context->getServerMessage());
		Reference<XMLNode> content = new XMLNode("content");
		renderChild(context, update, content.get(), pane, child);
		replaced.insert(child);
		std::string sibling = i + 1 < visible.size() ? getContainerID(visible[i + 1].get()) : "";
		renderElementAddContent(domAdd, getElementID(pane), sibling, content.get());
	}
}

void ContentPanePeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	if (!input || !component || !property)
		return;
	std::string name = property->getAttr("name");
	// Only the two scroll positions are accepted from the browser; another property name yields -1
	// and is ignored.
	int index = name == "horizontalScroll" ? prop::HORIZONTAL_SCROLL
		: name == "verticalScroll"         ? prop::VERTICAL_SCROLL
										   : -1;
	if (index >= 0)
		input->setComponentProperty(component, index, Extent::toExtent(property->getAttr("value")));
}

}  // namespace ovk
