/*
 * Draws a container as a run of cells, one for each visible child, and keeps that run correct in
 * the browser as children come and go. A full render walks the visible children and then stores
 * the last one as render state. An in-place update removes cells, applies property changes and
 * inserts new cells, using the stored last child to find a neighbour that now needs a spacing
 * cell. Cell and spacing ids are built from the container's and child's ids, so later updates can
 * address elements drawn earlier.
 */
#include "webtoolkit/engine/row_column_peers.h"

#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/partial_update.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

constexpr const char* kLastChildState = "LinearContainerRenderState";

// The member function pointer selects the conversion to one container's layout data; a null child
// or a missing layout data gives null, which callers must expect.
template <class T>
T* layoutDataAs(const Component* child, T* (LayoutData::*as)())
{
	LayoutData* data = child ? dynamic_cast<LayoutData*>(child->getRenderProperty(prop::LAYOUT_DATA)) : nullptr;
	return data ? (data->*as)() : nullptr;
}

// Render ids 1 and 2 for container and child give "c_1_cell_c_2". Rendering, removal and insertion
// all build the id here, so they have to agree on it.
std::string cellID(const Component* container, const Component* child)
{
	return getElementID(container) + "_cell_" + getElementID(child);
}

}  // namespace

// Registers the box style properties with the manager that canRenderInPlace and renderUpdate
// consult.
LinearContainerPeer::LinearContainerPeer() { addBoxStyleParticipants(*getPartialUpdateManager()); }

std::string LinearContainerPeer::getContainerID(Component* child)
{
	return child ? cellID(child->getParent(), child) : "";
}

std::string LinearContainerPeer::spacingID(const Component* container, const Component* child) const
{
	return getElementID(container) + "_spacing_" + getElementID(child);
}

void LinearContainerPeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void LinearContainerPeer::renderBoxStyle(const Component* container, CssStyle& style)
{
	borderrender::renderToStyle(&style, container, prop::BORDER);
	colorrender::renderToStyle(&style, container);
	fontrender::renderToStyle(&style, container);
	const Insets* insets = renderValue<Insets>(container, prop::INSETS);
	// Padding is written even without insets, so the outer element does not depend on a browser
	// default.
	style.setAttr("padding", insets ? insets->cssVal() : "0px");
}

void LinearContainerPeer::renderChildren(RenderContext* context, ServerComponentUpdate* update, XMLNode* holder,
	Component* container)
{
	std::vector<Reference<Component>> children;
	container->getVisibleComponents(children);
	for (const Reference<Component>& child : children)
		renderChild(context, update, holder, container, child.get());
	// Stored after a full render too, so that the first in-place update already knows which child
	// was last.
	storeRenderState(context, container);
}

void LinearContainerPeer::renderChild(RenderContext* context, ServerComponentUpdate* update, XMLNode* holder,
	Component* container, Component* child)
{
	XMLNode* cell = appendElement(holder, cellTag());
	cell->setAttr("id", cellID(container, child));
	const CellLayoutData* layoutData = getLayoutData(child);
	CssStyle style;
	celllayoutdatarender::renderToElementAndStyle(cell, &style, child, layoutData, "0px");
	celllayoutdatarender::renderBackgroundImageToStyle(&style, context, child, layoutData);
	renderCellSize(layoutData, style);
	cell->setAttr("style", style.renderInline());
	// The spacing cell goes into the holder directly behind the child's cell, so both travel
	// together when the holder is a "content" node of an add.
	renderSpacingCell(holder, container, child);
	renderChildInto(context, update, cell, child, cellID(container, child));
}

void LinearContainerPeer::renderSpacingCell(XMLNode* holder, Component* container, Component* child)
{
	if (!holder || !container)
		return;
	const Extent* spacing = renderValue<Extent>(container, prop::CELL_SPACING);
	// The last visible child gets no spacing, so three children with a spacing of 10px have two
	// spacing cells. Zero and negative spacing draw none.
	if (!spacing || spacing->getValue() <= 0 || container->isLastVisibleChild(child))
		return;
	XMLNode* cell = appendElement(holder, cellTag());
	cell->setAttr("id", spacingID(container, child));
	CssStyle style;
	style.setAttr(spacingDimension(), spacing->cssVal());
	// Small text metrics keep the browser's line box from making the empty cell larger than the
	// spacing asked for.
	style.setAttr("font-size", "1px");
	style.setAttr("line-height", "0px");
	cell->setAttr("style", style.renderInline());
}

void LinearContainerPeer::storeRenderState(RenderContext* context, Component* container)
{
	// The state holds a reference to the child, so its address can still be compared after the
	// child has left the container. With no visible child the stored component is null.
	if (context && container)
		context->setRenderState(container, new ComponentRenderState(kLastChildState, container->getLastVisibleChild()));
}

void LinearContainerPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update,
	const std::string& targetId, Replaced& replaced)
{
	if (!update || !update->getParent())
		return;
	Component* container = update->getParent();
	if (!canRenderInPlace(context, update)) {
		replaceWhole(*this, context, update, targetId);
		replaced.insert(container);
	} else {
		// Removals come before additions because a child's cell id depends only on the container
		// and the child: for a child in both lists, a later removal would delete the new cell.
		if (update->hasRemovedChildren())
			renderRemoveChildren(context, update);
		if (update->hasUpdatedProperties())
			getPartialUpdateManager()->process(context, update);
		if (update->hasAddedChildren())
			renderAddChildren(context, update, replaced);
	}
	// This must stay last: renderAddChildren still reads the previous last child from the state
	// that is overwritten here.
	storeRenderState(context, container);
}

void LinearContainerPeer::renderRemoveChildren(RenderContext* context, ServerComponentUpdate* update)
{
	if (!context || !context->getServerMessage())
		return;
	ServerMessage* message = context->getServerMessage();
	Component* container = update->getParent();
	for (const Reference<Component>& child : update->getRemovedChildren()) {
		renderElementRemove(message, cellID(container, child.get()));
		// The spacing removal is sent without checking whether the child had a spacing cell, which
		// it lacks if it was last or the container has no spacing.
		renderElementRemove(message, spacingID(container, child.get()));
	}
	// The new last child must lose its spacing cell.
	if (Component* last = container->getLastVisibleChild())
		renderElementRemove(message, spacingID(container, last));
}

void LinearContainerPeer::renderAddChildren(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced)
{
	if (!context || !context->getServerMessage())
		return;
	XMLNode* domAdd = renderElementAdd(context->getServerMessage());
	Component* container = update->getParent();
	std::string holderId = getHolderID(container);
	std::vector<Reference<Component>> visible;
	container->getVisibleComponents(visible);
	// The id of the next visible child's cell, before which new content is placed, or "" for the
	// last child, which goes to the end.
	auto siblingOf = [&](size_t i) { return i + 1 < visible.size() ? cellID(container, visible[i + 1].get()) : ""; };
	// Running backwards ensures that the sibling named is already in place. If B and C are added
	// behind A, C is appended first and B then goes before C's cell; forwards, B would name a cell
	// not yet added.
	for (size_t i = visible.size(); i-- > 0;) {
		Component* child = visible[i].get();
		if (!update->hasAddedChild(child))
			continue;
		Reference<XMLNode> content = new XMLNode("content");
		renderChild(context, update, content.get(), container, child);
		replaced.insert(child);
		renderElementAddContent(domAdd, holderId, siblingOf(i), content.get());
	}
	// The child that was last before needs the spacing cell it did not have.
	auto* state = dynamic_cast<ComponentRenderState*>(context->getRenderState(container));
	Component* previousLast = state ? state->getComponent() : nullptr;
	// Nothing to repair if no last child was recorded, if it is still last, or if it was itself
	// added in this update, since renderChild then drew its spacing.
	if (!previousLast || visible.empty() || previousLast == container->getLastVisibleChild() ||
		update->hasAddedChild(previousLast))
		return;
	// With A and B shown and C added, B is the previous last child and its spacing is inserted
	// before C's cell. A previous last child that is no longer visible matches nothing.
	for (size_t j = 0; j < visible.size(); ++j)
		if (visible[j].get() == previousLast) {
			Reference<XMLNode> content = new XMLNode("content");
			renderSpacingCell(content.get(), container, previousLast);
			renderElementAddContent(domAdd, holderId, siblingOf(j), content.get());
			return;
		}
}

void RowPeer::renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* row)
{
	if (!row || !parent)
		return;
	std::string id = getElementID(row);
	XMLNode* div = appendElement(parent, "div");
	div->setAttr("id", id);
	CssStyle style;
	renderBoxStyle(row, style);
	style.renderToElement(div);
	alignmentrender::renderToElement(div, renderValue<Alignment>(row, prop::ALIGNMENT), row);
	XMLNode* table = appendElement(div, "table");
	table->setAttr("id", id + "_table");
	table->setAttr("style", "padding:0px;border-collapse:collapse;");
	XMLNode* tbody = appendElement(table, "tbody");
	tbody->setAttr("id", id + "_tbody");
	XMLNode* tr = appendElement(tbody, "tr");
	// This id must equal what getHolderID returns, as later additions target the table row and not
	// the outer div.
	tr->setAttr("id", id + "_tr");
	renderChildren(context, update, tr, row);
}

const CellLayoutData* RowPeer::getLayoutData(const Component* child) const
{
	return layoutDataAs(child, &LayoutData::asRowLayoutData);
}

void RowPeer::renderCellSize(const CellLayoutData* layoutData, CssStyle& style) const
{
	// The cast also turns null layout data into null, so a child without any leaves the width
	// unset.
	auto* data = dynamic_cast<const RowLayoutData*>(layoutData);
	if (data && data->getWidth())
		style.setAttr("width", data->getWidth()->cssVal());
}

void ColumnPeer::renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* column)
{
	if (!column || !parent)
		return;
	XMLNode* div = appendElement(parent, "div");
	div->setAttr("id", getElementID(column));
	CssStyle style;
	renderBoxStyle(column, style);
	style.renderToElement(div);
	// The outer div holds the cells itself, which is why getHolderID gives the column's plain
	// element id.
	renderChildren(context, update, div, column);
}

const CellLayoutData* ColumnPeer::getLayoutData(const Component* child) const
{
	return layoutDataAs(child, &LayoutData::asColumnLayoutData);
}

void ColumnPeer::renderCellSize(const CellLayoutData* layoutData, CssStyle& style) const
{
	auto* data = dynamic_cast<const ColumnLayoutData*>(layoutData);
	// The height is optional within the layout data; without it the cell takes its height from its
	// content.
	if (data && data->getHeight())
		style.setAttr("height", data->getHeight()->cssVal());
}

}  // namespace ovk
