/*
 * Turns the root window and its floating panes into directives of the server message, and passes
 * the browser's changes to a pane on to ClientInput. On an update both peers first check whether
 * property changes alone are involved and their partial update manager can process them. Otherwise
 * they draw the component whole and put it into the replaced set, so that recorded changes inside
 * it are not rendered a second time. Drawing a pane means one init directive carrying its
 * settings, then its visible children, each added to the pane's content area.
 */
#include "webtoolkit/engine/window_peers.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

// Script library that renderAdd puts into the message before the init directive, and that
// renderDispose names as well.
constexpr const char* kPaneLibrary = "/ovk/core/js/WindowPane.js";
constexpr const char* kPaneProcessor = "OVKWindowPane.MessageProcessor";

// The attribute gets the value's CSS text when it is set in pixels.
void renderPixelProperty(const Component* pane, int property, XMLNode* element, const std::string& attribute)
{
	const Extent* e = renderValue<Extent>(pane, property);
	if (e && e->getUnits() == Extent::PX)
		element->setAttr(attribute, e->cssVal());
}

// A null value writes no attribute at all, so the directive carries only what is set and callers
// can pass the result of renderValue unchecked.
void setIfSet(XMLNode* element, const std::string& attribute, const OVKObject* value)
{
	if (value)
		element->setAttr(attribute, cssText(value));
}

std::string fontCss(const Font* font)
{
	CssStyle style;
	fontrender::renderToStyle(&style, font);
	return style.renderInline();
}

// The flags go straight to the fill image renderer: border images pass ALPHA_FILTER, pane and
// title backgrounds pass 0.
std::string imageCss(const RenderContext* context, const FillImage* image, int flags)
{
	CssStyle style;
	fillimagerender::renderToStyle(&style, context, image, flags);
	return style.renderInline();
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Adds a border child to the directive. Both insets are required, since they are dereferenced
// below; if either is null, no border element is written. The color may be missing.
void renderBorder(const RenderContext* context, XMLNode* directive, const FillImageBorder* border)
{
	if (!border || !border->getBorderInsets() || !border->getContentInsets())
		return;
	XMLNode* element = appendElement(directive, "border");
	setIfSet(element, "color", border->getColor());
	element->setAttr("border-insets", border->getBorderInsets()->cssVal());
	element->setAttr("content-insets", border->getContentInsets()->cssVal());
	// A border has up to eight images, numbered 0 to 7. A part without an image is skipped, and
	// each item carries its part's name, so the gaps do not shift the others.
	for (int part = 0; part < 8; ++part) {
		const FillImage* image = border->getFillImage(part);
		if (!image)
			continue;
		XMLNode* item = appendElement(element, "image");
		item->setAttr("name", FillImageBorder::getBorderImageName(part));
		item->setAttr("value", imageCss(context, image, fillimagerender::ALPHA_FILTER));
	}
}

}  // namespace

// The title is the one property registered here, so a change of it can be sent without redrawing
// the window.
WindowPeer::WindowPeer() { getPartialUpdateManager()->add(prop::TITLE, new WindowUpdate()); }

void WindowPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string&,
	Replaced& replaced)
{
	if (!update)
		return;
	// The partial path needs changed properties and nothing else. A new title alone can go through
	// the manager, while a new title together with an added child redraws the window, as does an
	// update that has no changed property.
	if (update->hasAddedChildren() || update->hasRemovedChildren() || update->hasUpdatedLayoutDataChildren() ||
		!update->hasUpdatedProperties() || !getPartialUpdateManager()->canProcess(context, update)) {
		renderRefresh(context, update, dynamic_cast<Window*>(update->getParent()));
		replaced.insert(update->getParent());
		return;
	}
	getPartialUpdateManager()->process(context, update);
}

void WindowPeer::renderRefresh(RenderContext* context, ServerComponentUpdate* update, Window* window)
{
	debugOut("WindowPeer::renderRefresh()");
	if (!context || !update || !window)
		return;
	ServerMessage* message = context->getServerMessage();
	std::string title = window->getRenderStringProperty(prop::TITLE);
	if (!title.empty())
		windowupdate::renderWindowTitle(message, title);
	// The old content has to go first, because the children below are added to the same element
	// and would otherwise join what is already there.
	renderElementRemoveChildren(message, "c_root", 0);
	std::vector<Reference<Component>> children;
	window->getVisibleComponents(children);
	for (const Reference<Component>& child : children)
		renderChildAdd(context, update, "c_root", child.get());
}

WindowPanePeer::WindowPanePeer()
{
	// One shared participant stands for the four geometry properties, so that canProcess finds
	// them registered. Their values are written by renderUpdateDirective, which renderUpdate calls
	// itself.
	Reference<PartialUpdateParticipant> placeHolder = new PlaceHolder();
	for (int property : {prop::POSITION_X, prop::POSITION_Y, prop::WIDTH, prop::HEIGHT})
		getPartialUpdateManager()->add(property, placeHolder.get());
}

std::string WindowPanePeer::getContainerID(Component* child)
{
	// The id is built from the child's parent, not from the child: under a pane with element id
	// "p", every child goes into "p_content". A null child gives an empty id.
	return child ? getElementID(child->getParent()) + "_content" : "";
}

void WindowPanePeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	if (!context || !component)
		return;
	debugOut("WindowPanePeer::renderAdd(", targetId, ", ", componentDebugString(component), ")");
	ServerMessage* message = context->getServerMessage();
	if (!message)
		return;
	message->addLibrary(kPaneLibrary);
	// The init directive comes before the children, because the content area they are added to
	// exists only once the browser has built the pane.
	renderInitDirective(context, dynamic_cast<WindowPane*>(component), targetId);
	std::vector<Reference<Component>> children;
	component->getVisibleComponents(children);
	for (const Reference<Component>& child : children)
		renderChildAdd(context, update, getContainerID(child.get()), child.get());
}

void WindowPanePeer::renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode*,
	Component* component, const std::string& containerId)
{
	renderAdd(context, update, containerId, component);
}

// Describes the whole pane in one directive. Optional values that are unset are left out, while
// resizable, closable and movable are always written, with true as their default.
void WindowPanePeer::renderInitDirective(RenderContext* context, WindowPane* pane, const std::string& containerId)
{
	if (!pane || !context)
		return;
	debugOut("WindowPanePeer::renderInitDirective(", containerId, ", ", componentDebugString(pane), ")");
	ServerMessage* message = context->getServerMessage();
	if (!message)
		return;
	Reference<XMLNode> init = message->appendPartDirective(ServerMessage::UPDATE, kPaneProcessor, "init");
	XMLNode* d = init.get();
	d->setAttr("container-eid", containerId);
	d->setAttr("eid", getElementID(pane));
	// Written only for a disabled pane; an enabled one carries no such attribute.
	if (!pane->isRenderEnabled())
		d->setAttr("enabled", "false");
	setIfSet(d, "insets", renderValue<Insets>(pane, prop::INSETS));
	setIfSet(d, "background", renderValue<Color>(pane, prop::BACKGROUND));
	if (const FillImage* image = renderValue<FillImage>(pane, prop::BACKGROUND_IMAGE))
		d->setAttr("background-image", imageCss(context, image, 0));
	setIfSet(d, "foreground", renderValue<Color>(pane, prop::FOREGROUND));
	if (const Font* font = renderValue<Font>(pane, prop::FONT))
		d->setAttr("font", fontCss(font));
	// Extents in other units are dropped here: a pane 300 pixels wide with a height of 50 percent
	// gets a width attribute and no height.
	const std::pair<int, const char*> pixels[] = {{prop::POSITION_X, "position-x"}, {prop::POSITION_Y, "position-y"},
		{prop::WIDTH, "width"}, {prop::HEIGHT, "height"}, {prop::MINIMUM_WIDTH, "minimum-width"},
		{prop::MINIMUM_HEIGHT, "minimum-height"}, {prop::MAXIMUM_WIDTH, "maximum-width"},
		{prop::MAXIMUM_HEIGHT, "maximum-height"}};
	for (const auto& [property, attribute] : pixels)
		renderPixelProperty(pane, property, d, attribute);
	std::string icon = pane->getRenderStringProperty(prop::ICON);
	if (!icon.empty()) {
		d->setAttr("icon", icon);
		setIfSet(d, "icon-insets", renderValue<Insets>(pane, prop::ICON_INSETS));
	}
	std::string title = pane->getRenderStringProperty(prop::TITLE);
	if (!title.empty()) {
		d->setAttr("title", title);
		setIfSet(d, "title-foreground", renderValue<Color>(pane, prop::TITLE_FOREGROUND));
		setIfSet(d, "title-insets", renderValue<Insets>(pane, prop::TITLE_INSETS));
		if (const Font* font = renderValue<Font>(pane, prop::TITLE_FONT))
			d->setAttr("title-font", fontCss(font));
	}
	// Title height and background stand outside the title check, so a pane without title text
	// still gets them.
	renderPixelProperty(pane, prop::TITLE_HEIGHT, d, "title-height");
	setIfSet(d, "title-background", renderValue<Color>(pane, prop::TITLE_BACKGROUND));
	if (const FillImage* image = renderValue<FillImage>(pane, prop::TITLE_BACKGROUND_IMAGE))
		d->setAttr("title-background-image", imageCss(context, image, 0));
	d->setAttr("resizable", boolText(pane->getRenderBoolProperty(prop::RESIZABLE, true)));
	bool closable = pane->getRenderBoolProperty(prop::CLOSABLE, true);
	d->setAttr("closable", boolText(closable));
	std::string closeIcon = pane->getRenderStringProperty(prop::CLOSE_ICON, "/ovk/core/img/DefaultCloseButton.gif");
	// The icon and its insets are sent only for a closable pane. An icon property that reads as
	// empty also leaves both out.
	if (closable && !closeIcon.empty()) {
		d->setAttr("close-icon", closeIcon);
		setIfSet(d, "close-icon-insets", renderValue<Insets>(pane, prop::CLOSE_ICON_INSETS));
	}
	d->setAttr("movable", boolText(pane->getRenderBoolProperty(prop::MOVABLE, true)));
	renderBorder(context, d, renderValue<FillImageBorder>(pane, prop::BORDER));
}

// Sends the pane's id and, of position and size, only what this update changed. A pane moved
// sideways to 40 pixels yields eid and position-x, nothing more.
void WindowPanePeer::renderUpdateDirective(RenderContext* context, ServerComponentUpdate* update)
{
	if (!context || !update || !update->getParent() || !context->getServerMessage())
		return;
	Component* pane = update->getParent();
	Reference<XMLNode> directive = context->getServerMessage()->appendPartDirective(ServerMessage::PREREMOVE,
		kPaneProcessor, "update");
	directive->setAttr("eid", getElementID(pane));
	const std::pair<int, const char*> moved[] = {{prop::POSITION_X, "position-x"}, {prop::POSITION_Y, "position-y"},
		{prop::WIDTH, "width"}, {prop::HEIGHT, "height"}};
	for (const auto& [property, attribute] : moved)
		if (update->getUpdatedProperty(property))
			renderPixelProperty(pane, property, directive.get(), attribute);
}

// Chooses between changing the pane in place and replacing it. Changed layout data of children,
// added or removed children, or properties the manager cannot process lead to replacement. With
// only processable geometry changes, full becomes false and the update directive is enough.
void WindowPanePeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	debugOut("WindowPanePeer::renderUpdate(", targetId, ")");
	if (!context || !update || !update->getParent())
		return;
	bool full = true;
	if (!update->hasUpdatedLayoutDataChildren()) {
		// Without changed properties there is nothing to send for the pane itself; changes to its
		// list of children are still caught by the check further down.
		if (!update->hasUpdatedProperties()) {
			full = false;
		} else if (getPartialUpdateManager()->canProcess(context, update)) {
			renderUpdateDirective(context, update);
			full = false;
		}
	}
	Component* pane = update->getParent();
	if (full || update->hasAddedChildren() || update->hasRemovedChildren()) {
		// The redrawn pane uses the same element id as the old one, so the old pane is disposed
		// and its element removed before renderAdd describes it anew.
		appendDisposePart(context, pane, kPaneProcessor);
		renderElementRemove(context->getServerMessage(), getElementID(pane));
		renderAdd(context, update, targetId, pane);
		replaced.insert(pane);
		return;
	}
	getPartialUpdateManager()->process(context, update);
}

void WindowPanePeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	debugOut("WindowPanePeer::renderDispose(", componentDebugString(component), ")");
	renderDisposePart(context, component, kPaneLibrary, kPaneProcessor);
}

// The action's content is not looked at: any action on a pane means close. The closable property
// is checked here on the server, so a request for a pane that may not be closed is dropped.
void WindowPanePeer::processAction(ClientInput* input, Component* component, XMLNode*)
{
	debugOut("WindowPanePeer::processAction(", componentDebugString(component), ")");
	if (!input || !component || !component->getRenderBoolProperty(prop::CLOSABLE, true))
		return;
	input->setComponentAction(component, prop::INPUT_CLOSE, nullptr);
}

// Takes over what the user did to the pane in the browser. Position counts only while the pane is
// movable and size only while it is resizable, both judged by the server's own properties and
// defaulting to true. Other property names are ignored.
void WindowPanePeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	debugOut("WindowPanePeer::processPropertyUpdate(", componentDebugString(component), ")");
	if (!input || !component || !property)
		return;
	int index = propertyName2Index(property->getAttr("name"));
	std::string value = property->getAttr("value");
	bool movable = component->getRenderBoolProperty(prop::MOVABLE, true);
	bool resizable = component->getRenderBoolProperty(prop::RESIZABLE, true);
	switch (index) {
	case prop::POSITION_X:
	case prop::POSITION_Y:
		if (movable)
			input->setComponentProperty(component, index, Extent::toExtent(value));
		break;
	case prop::WIDTH:
	case prop::HEIGHT:
		if (resizable)
			input->setComponentProperty(component, index, Extent::toExtent(value));
		break;
	// The stacking order depends on neither flag, so a fixed pane can still change its place among
	// the others.
	case prop::Z_INDEX:
		input->setComponentProperty(component, index, new OVKInteger(parseInt(value)));
		break;
	default:
		break;
	}
}

}  // namespace ovk
