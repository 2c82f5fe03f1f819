/*
 * Draws a grid as one HTML table. A GridProcessor turns the children into a matrix of columns and
 * rows, and renderHtml walks that matrix row by row, writing one td for each child and an empty td
 * for each free slot. An update does not patch cells: it redraws the whole grid through
 * replaceWhole and enters the grid in the caller's replaced set. The ids of the table, its tbody,
 * rows and filled cells all start with the grid's element id.
 */
#include "webtoolkit/engine/grid_peer.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/grid_processor.h"
#include "webtoolkit/engine/xml_text.h"

#include <set>

namespace ovk {

namespace {

const CellLayoutData* gridLayoutData(const Component* child)
{
	// Null when the property is absent, is no layout data, or is layout data of another kind;
	// renderHtml hands that null on to the cell renderers.
	auto* data = dynamic_cast<LayoutData*>(child->getRenderProperty(prop::LAYOUT_DATA));
	return data ? data->asGridLayoutData() : nullptr;
}

}  // namespace

std::string GridPeer::getContainerID(Component* child)
{
	return child ? getElementID(child->getParent()) + "_td_" + getElementID(child) : "";
}

void GridPeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	debugOut("GridPeer::renderAdd(", componentDebugString(component), ")");
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void GridPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	debugOut("GridPeer::renderUpdate(", targetId, ")");
	if (!update || !context || !update->getParent())
		return;
	replaceWhole(*this, context, update, targetId);
	replaced.insert(update->getParent());
}

void GridPeer::renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* grid)
{
	if (!grid || !context || !parent)
		return;
	const ClientPropertyView* client = context->getClientProperties();
	if (!client)
		return;
	Reference<GridProcessor> layout = new GridProcessor(grid);
	std::string id = getElementID(grid);
	const Border* border = renderValue<Border>(grid, prop::BORDER);
	XMLNode* table = new XMLNode("table");
	table->setAttr("id", id);
	CssStyle style;
	// The first writer of a property wins in a CssStyle, so the order of these calls is a ranking:
	// nothing that follows can change border-collapse.
	style.setAttr("border-collapse", "collapse");
	colorrender::renderToStyle(&style, grid);
	fontrender::renderToStyle(&style, grid);
	borderrender::renderToStyle(&style, border);
	const Insets* insets = renderValue<Insets>(grid, prop::INSETS);
	std::string padding = insets ? insets->cssVal() : "0px";
	if (const Extent* height = renderValue<Extent>(grid, prop::HEIGHT))
		style.setAttr("height", height->cssVal());
	const Extent* width = renderValue<Extent>(grid, prop::WIDTH);
	// For such clients a width of exactly 100% is not written as a style; the cells of the first
	// row get a spacer element instead. A width of 50% is written as usual.
	bool spacer = client->getBoolean(clientprop::TABLE_PERCENT_WIDTH_SCROLLBAR) && width &&
		width->getUnits() == Extent::PERCENT && width->getValue() == 100;
	if (width && !spacer)
		style.setAttr("width", width->cssVal());
	if (border && border->getSize() && !client->getBoolean(clientprop::BORDER_COLLAPSE_INSIDE))
		style.setAttr("margin", halfPixels(border->getSize()->getValue()));
	table->setAttr("style", style.renderInline());
	parent->addChild(table);

	int columns = layout->getColumnCount(), rows = layout->getRowCount();
	bool anyWidth = false;
	for (int c = 0; c < columns; ++c)
		anyWidth = anyWidth || layout->getColumnWidth(c);
	// Col elements match columns by position, so once one column has a width every column gets a
	// col, with or without a width of its own.
	if (anyWidth) {
		XMLNode* colgroup = appendElement(table, "colgroup");
		for (int c = 0; c < columns; ++c) {
			XMLNode* col = appendElement(colgroup, "col");
			if (const Extent* w = layout->getColumnWidth(c))
				col->setAttr("width", w->cssVal());
		}
	}
	XMLNode* tbody = appendElement(table, "tbody");
	tbody->setAttr("id", id + "_tbody");
	// A spanning child fills several slots of the matrix. The first one reached gets the td and
	// the others write nothing, since the span covers them: a child over columns 0 and 1 gives one
	// td with colspan 2.
	std::set<const Component*> rendered;
	for (int r = 0; r < rows; ++r) {
		XMLNode* tr = appendElement(tbody, "tr");
		tr->setAttr("id", id + "_tr_" + std::to_string(r));
		if (const Extent* h = layout->getRowHeight(r))
			tr->setAttr("height", h->cssVal());
		for (int c = 0; c < columns; ++c) {
			Component* child = layout->getContent(c, r);
			if (!child) {
				// A free slot still needs its td, or the cells after it would move one column to
				// the left.
				appendElement(tr, "td");
				continue;
			}
			if (!rendered.insert(child).second)
				continue;
			XMLNode* td = appendElement(tr, "td");
			td->setAttr("id", getContainerID(child));
			if (layout->getColumnSpan(c, r) > 1)
				td->setAttr("colspan", std::to_string(layout->getColumnSpan(c, r)));
			if (layout->getRowSpan(c, r) > 1)
				td->setAttr("rowspan", std::to_string(layout->getRowSpan(c, r)));
			CssStyle cellStyle;
			// Written before the layout data, so the grid's border stays where both set the same
			// property.
			borderrender::renderToStyle(&cellStyle, border);
			const CellLayoutData* data = gridLayoutData(child);
			celllayoutdatarender::renderToElementAndStyle(td, &cellStyle, child, data, padding);
			celllayoutdatarender::renderBackgroundImageToStyle(&cellStyle, context, child, data);
			td->setAttr("style", cellStyle.renderInline());
			if (r == 0 && spacer)
				td->addChild(createWidthSpacer());
			renderChildInto(context, update, td, child, getContainerID(child));
		}
	}
}

}  // namespace ovk
