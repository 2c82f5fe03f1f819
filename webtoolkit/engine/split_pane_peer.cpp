/*
 * Draws split panes by sending the browser directives. renderAdd sends the whole pane: the init
 * directive, then each visible child into its own container. renderUpdate either removes the pane
 * and sends it again through renderAdd, or applies the changes in place and lets
 * renderChildChanges swap single children. That swap compares the child ids recorded at the last
 * draw with the present ones, so the render state is refreshed at the end of both paths and must
 * not be refreshed before the comparison. The separator position also travels back from the
 * browser, through processPropertyUpdate.
 */
#include "webtoolkit/engine/split_pane_peer.h"

#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/xml_text.h"

#include <functional>

namespace ovk {

namespace {

constexpr const char* kSplitPaneLibrary = "/ovk/core/js/SplitPane.js";
constexpr const char* kSplitPaneProcessor = "OVKSplitPane.MessageProcessor";

// Codes outside 3 to 6 give an empty text, among them 1 and 2, which getRenderOrientation has to
// resolve by layout direction first.
const char* orientationText(int code)
{
	switch (code) {
	case 3:
		return "l-r";
	case 4:
		return "r-l";
	case 5:
		return "t-b";
	case 6:
		return "b-t";
	default:
		return "";
	}
}

// Null when there is no child, when it carries no layout data, or when its layout data is of
// another kind; renderLayoutData then sends nothing for it.
SplitPaneLayoutData* splitLayoutData(const Component* child)
{
	auto* data = child ? dynamic_cast<LayoutData*>(child->getRenderProperty(prop::LAYOUT_DATA)) : nullptr;
	return data ? data->asSplitPaneLayoutData() : nullptr;
}

// Runs fill before returning, so the callers' lambdas can capture their locals by reference.
std::string inlineCss(const std::function<void(CssStyle&)>& fill)
{
	CssStyle style;
	fill(style);
	return style.renderInline();
}

// Appends the layout of one child to an init or add-child directive. The index names the half it
// belongs to, so a child without layout data can be left out without shifting the other one.
void renderLayoutData(RenderContext* context, XMLNode* directive, Component* child, int index)
{
	const SplitPaneLayoutData* data = splitLayoutData(child);
	if (!data)
		return;
	XMLNode* element = appendElement(directive, "layout-data");
	element->setAttr("index", std::to_string(index));
	if (const Alignment* alignment = data->getAlignment())
		element->setAttr("alignment",
			inlineCss([&](CssStyle& s) { alignmentrender::renderToStyle(&s, alignment, child); }));
	if (data->getBackground())
		element->setAttr("background", data->getBackground()->cssVal());
	if (const FillImage* image = data->getBackgroundImage())
		element->setAttr("background-image",
			inlineCss([&](CssStyle& s) { fillimagerender::renderToStyle(&s, context, image, 0); }));
	// A child that is itself a pane gets no insets from here, even when its layout data has them.
	if (data->getInsets() && !child->isPane())
		element->setAttr("insets", data->getInsets()->cssVal());
	// The stored overflow is an index into this table: 0 gives auto, 2 gives scroll. The range
	// check keeps other values from reading outside the array; for them the attribute is left out.
	const char* overflow[] = {"auto", "hidden", "scroll"};
	if (data->getOverflow() >= 0 && data->getOverflow() <= 2)
		element->setAttr("overflow", overflow[data->getOverflow()]);
	if (data->getMinimumSize())
		element->setAttr("min-size", std::to_string(data->getMinimumSize()->toPixels(-1)));
	if (data->getMaximumSize())
		element->setAttr("max-size", std::to_string(data->getMaximumSize()->toPixels(-1)));
}

// Records the children as they are now, which is what the next renderChildChanges compares
// against.
void updateRenderState(RenderContext* context, Component* pane)
{
	if (context && pane)
		context->setRenderState(pane, new SplitPaneRenderState(pane));
}

}  // namespace

// A slot without a child keeps its empty string, which renderChildChanges reads as nothing there.
// With one visible child slot 1 stays empty; visible children past the second are not recorded.
SplitPaneRenderState::SplitPaneRenderState(const Component* pane)
{
	if (!pane)
		return;
	std::vector<Reference<Component>> children;
	pane->getVisibleComponents(children);
	for (size_t i = 0; i < children.size() && i < 2; ++i)
		ids_[i] = getElementID(children[i].get());
}

// Registers the separator position with the partial updates that renderUpdate runs for a change
// made in place.
SplitPanePeer::SplitPanePeer() { getPartialUpdateManager()->add(prop::SEPARATOR_POSITION, new SeparatorPosUpdate()); }

// The number is the child's place among the visible children, the same count that the index of
// add-child uses. A child without a parent has no container and gets an empty id.
std::string SplitPanePeer::getContainerID(Component* child)
{
	if (!child || !child->getParent())
		return "";
	return getElementID(child->getParent()) + "_pane" + std::to_string(child->getParent()->visibleIndexOf(child));
}

bool SplitPanePeer::isOrientationVertical(const Component* pane)
{
	if (!pane)
		return true;
	int orientation = pane->getRenderIntProperty(prop::ORIENTATION, 1);
	return orientation == 5 || orientation == 6;
}

// Resolves the two orientations that depend on the layout direction and passes the others through.
// Stored 1 becomes 3 in a left-to-right layout and 4 in a right-to-left one; stored 2 is the
// mirror image, 4 and 3.
int SplitPanePeer::getRenderOrientation(const Component* pane)
{
	if (!pane)
		return 3;
	int orientation = pane->getRenderIntProperty(prop::ORIENTATION, 1);
	if (orientation != 1 && orientation != 2)
		return orientation;
	Reference<LayoutDirection> direction = pane->getRenderLayoutDirection();
	bool ltr = direction && direction->isLeftToRight();
	return (orientation == 1) == ltr ? 3 : 4;
}

int SplitPanePeer::getSeparatorPosition(const Component* pane)
{
	if (!pane)
		return 0;
	const Extent* position = renderValue<Extent>(pane, prop::SEPARATOR_POSITION);
	return position ? position->toPixels(100) : 100;
}

// A separator between stacked children is measured by its height, one between children side by
// side by its width. Without a set size it is 4 pixels when the user can drag it and 0 when not.
int SplitPanePeer::calculateSeparatorSize(const Component* pane, bool vertical, bool resizable)
{
	if (!pane)
		return 0;
	int fallback = resizable ? 4 : 0;
	const Extent* size = renderValue<Extent>(pane, vertical ? prop::SEPARATOR_HEIGHT : prop::SEPARATOR_WIDTH);
	return size ? size->toPixels(fallback) : fallback;
}

void SplitPanePeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* pane)
{
	if (!context || !pane || !context->getServerMessage())
		return;
	context->getServerMessage()->addLibrary(kSplitPaneLibrary);
	// The init directive comes before the children because they are drawn into containers inside
	// the pane.
	renderInitDirective(context, pane, targetId);
	std::vector<Reference<Component>> children;
	pane->getVisibleComponents(children);
	for (const Reference<Component>& child : children)
		renderChildAdd(context, update, getContainerID(child.get()), child.get());
	updateRenderState(context, pane);
}

// The parent node is not used: the pane is drawn by directives, so being part of a parent's markup
// comes down to a plain renderAdd.
void SplitPanePeer::renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode*,
	Component* component, const std::string& containerId)
{
	renderAdd(context, update, containerId, component);
}

void SplitPanePeer::renderInitDirective(RenderContext* context, Component* pane, const std::string& targetId)
{
	bool vertical = isOrientationVertical(pane);
	Reference<XMLNode> init = context->getServerMessage()->appendPartDirective(ServerMessage::UPDATE,
		kSplitPaneProcessor, "init");
	XMLNode* d = init.get();
	d->setAttr("container-eid", targetId);
	d->setAttr("eid", getElementID(pane));
	d->setAttr("position", std::to_string(getSeparatorPosition(pane)));
	int orientation = getRenderOrientation(pane);
	// For any other orientation the directive ends here, with only the container, the id and the
	// position.
	if (orientation < 3 || orientation > 6)
		return;
	d->setAttr("orientation", orientationText(orientation));
	if (!pane->isRenderEnabled())
		d->setAttr("enabled", "false");
	if (const Color* background = renderValue<Color>(pane, prop::BACKGROUND))
		d->setAttr("background", background->cssVal());
	if (const Color* foreground = renderValue<Color>(pane, prop::FOREGROUND))
		d->setAttr("foreground", foreground->cssVal());
	if (const Font* font = renderValue<Font>(pane, prop::FONT))
		d->setAttr("font", inlineCss([&](CssStyle& s) { fontrender::renderToStyle(&s, font); }));
	bool resizable = pane->getRenderBoolProperty(prop::RESIZABLE, false);
	d->setAttr("resizable", resizable ? "true" : "false");
	d->setAttr("separator-size", std::to_string(calculateSeparatorSize(pane, vertical, resizable)));
	if (const Color* color = renderValue<Color>(pane, prop::SEPARATOR_COLOR))
		d->setAttr("separator-color", color->cssVal());
	int imageProperty = vertical ? prop::SEPARATOR_VERTICAL_IMAGE : prop::SEPARATOR_HORIZONTAL_IMAGE;
	if (const FillImage* image = renderValue<FillImage>(pane, imageProperty))
		d->setAttr("separator-image",
			inlineCss([&](CssStyle& s) { fillimagerender::renderToStyle(&s, context, image, 0); }));
	std::vector<Reference<Component>> children;
	pane->getVisibleComponents(children);
	for (size_t i = 0; i < children.size(); ++i)
		renderLayoutData(context, d, children[i].get(), static_cast<int>(i));
}

void SplitPanePeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	renderDisposePart(context, component, kSplitPaneLibrary, kSplitPaneProcessor);
}

// Handles children that came, went or moved while the pane itself stays. It needs the state of the
// last draw; without one it sends nothing.
void SplitPanePeer::renderChildChanges(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced)
{
	Component* pane = update->getParent();
	auto* old = dynamic_cast<SplitPaneRenderState*>(context->getRenderState(pane));
	if (!old || !context->getServerMessage())
		return;
	ServerMessage* message = context->getServerMessage();
	Reference<SplitPaneRenderState> now = new SplitPaneRenderState(pane);
	// Both removals are sent before any addition, since a child can change sides. When A and B
	// become B alone, slot 0 goes from A to B and slot 1 from B to empty: both halves are removed,
	// then B is added at 0.
	for (int index = 0; index < 2; ++index) {
		const std::string& before = old->getChildId(index);
		const std::string& after = now->getChildId(index);
		if (before == after || before.empty())
			continue;
		Reference<XMLNode> remove = message->appendPartDirective(ServerMessage::REMOVE, kSplitPaneProcessor,
			"remove-child");
		remove->setAttr("eid", getElementID(pane));
		remove->setAttr("index", std::to_string(index));
	}
	for (int index = 0; index < 2; ++index) {
		if (old->getChildId(index) == now->getChildId(index) || now->getChildId(index).empty())
			continue;
		Reference<XMLNode> add = message->appendPartDirective(ServerMessage::UPDATE, kSplitPaneProcessor, "add-child");
		add->setAttr("eid", getElementID(pane));
		add->setAttr("index", std::to_string(index));
		Component* child = pane->getVisibleChild(index);
		renderLayoutData(context, add.get(), child, index);
		renderChildAdd(context, update, getContainerID(child), child);
		// Reported so that the caller does not render updates below this child again;
		// renderChildAdd has just drawn it whole.
		replaced.insert(child);
	}
}

void SplitPanePeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	if (!update || !context || !update->getParent())
		return;
	Component* pane = update->getParent();
	if (!canRenderInPlace(context, update)) {
		// The old pane is disposed and its element removed before the new one is added under the
		// same id.
		appendDisposePart(context, pane, kSplitPaneProcessor);
		renderElementRemove(context->getServerMessage(), getElementID(pane));
		renderAdd(context, update, targetId, pane);
		replaced.insert(pane);
	} else {
		getPartialUpdateManager()->process(context, update);
		if (update->hasAddedChildren() || update->hasRemovedChildren())
			renderChildChanges(context, update, replaced);
	}
	updateRenderState(context, pane);
}

// Takes only the separator position from the browser and ignores any other property. The value
// arrives as text and is turned into an Extent before it is queued as client input.
void SplitPanePeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	if (input && component && property && propertyName2Index(property->getAttr("name")) == prop::SEPARATOR_POSITION)
		input->setComponentProperty(component, prop::SEPARATOR_POSITION, Extent::toExtent(property->getAttr("value")));
}

}  // namespace ovk
