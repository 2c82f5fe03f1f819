/*
 * Draws a table component as XHTML, brings later changes to the browser and turns selection and
 * click messages into client input. A first drawing runs from renderHtml through renderTable and
 * renderCells to renderRow. renderUpdate picks one of three ways: replace the whole table, replace
 * the rows the model lists as updated, or refill the body beneath the header. All of them find
 * their targets by ids built on the table's element id, so ids written while drawing must match
 * those named later. Flags on the table and the model's list of updated rows carry state from one
 * pass to the next.
 */
#include "webtoolkit/engine/table_peer.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/table_directives.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

// Null for a missing cell, for missing layout data and for layout data of another kind; renderRow
// hands that null on to the cell renderers.
const CellLayoutData* tableLayoutData(const Component* cell)
{
	auto* data = cell ? dynamic_cast<LayoutData*>(cell->getRenderProperty(prop::LAYOUT_DATA)) : nullptr;
	return data ? data->asTableLayoutData() : nullptr;
}

std::string defaultPadding(const Table* table)
{
	const Insets* insets = renderValue<Insets>(table, prop::INSETS);
	return insets ? insets->cssVal() : "0px";
}

// True only when the client has the flag set and the width is missing or exactly 100 percent: 100%
// qualifies, 80% and 100px do not. renderTableStyle then leaves the width out, and renderCells
// puts spacers into the first row instead.
bool isWidthWorkaroundRequired(const RenderContext* context, const Table* table)
{
	const ClientPropertyView* client = context ? context->getClientProperties() : nullptr;
	if (!client || !client->getBoolean(clientprop::TABLE_PERCENT_WIDTH_SCROLLBAR))
		return false;
	const Extent* width = renderValue<Extent>(table, prop::WIDTH);
	return !width || (width->getValue() == 100 && width->getUnits() == Extent::PERCENT);
}

// Height alone or the scrollable flag alone is not enough. appendWithHeightHack reads the height
// without a null check on the strength of this test.
bool scrollsWithHeight(const Table* table)
{
	return renderValue<Extent>(table, prop::HEIGHT) && table->getRenderBoolProperty(prop::SCROLLABLE, false);
}

void renderTableStyle(const RenderContext* context, XMLNode* element, const Table* table)
{
	CssStyle style;
	style.setAttr("border-collapse", "collapse");
	if (table->getRenderBoolProperty(prop::SELECTION_ENABLED, false))
		style.setAttr("cursor", "pointer");
	colorrender::renderToStyle(&style, table);
	fontrender::renderToStyle(&style, table);
	const Border* border = renderValue<Border>(table, prop::BORDER);
	borderrender::renderToStyle(&style, border);
	const ClientPropertyView* client = context->getClientProperties();
	if (!client)
		return;
	// With collapsed borders, half of the outer border lies outside the table's own box, so a
	// margin of half the border size makes room for it.
	if (border && border->getSize() && !client->getBoolean(clientprop::BORDER_COLLAPSE_INSIDE))
		style.setAttr("margin", halfPixels(border->getSize()->getValue()));
	if (!isWidthWorkaroundRequired(context, table)) {
		const Extent* width = renderValue<Extent>(table, prop::WIDTH);
		// A width set on the table wins. Without one it takes 99.8% inside the scrolling wrapper
		// and 100% elsewhere.
		style.setAttr("width", width ? width->cssVal() : scrollsWithHeight(table) ? "99.8%" : "100%");
	}
	element->setAttr("style", style.renderInline());
}

void renderColGroup(XMLNode* element, const Table* table)
{
	TableColumnModel* columns = table->getColumnModel();
	if (!columns)
		return;
	bool anyWidth = false;
	for (const Reference<TableColumn>& column : columns->getColumns())
		anyWidth = anyWidth || column->getWidth();
	if (!anyWidth)
		return;
	XMLNode* colgroup = appendElement(element, "colgroup");
	// Columns without a width still get an empty col, since col elements apply by position: widths
	// of none, 50px, none give three cols with only the second one set.
	for (const Reference<TableColumn>& column : columns->getColumns()) {
		XMLNode* col = appendElement(colgroup, "col");
		if (column->getWidth())
			col->setAttr("width", column->getWidth()->cssVal());
	}
}

void appendWithHeightHack(const Table* table, XMLNode* parent, XMLNode* element)
{
	if (!scrollsWithHeight(table)) {
		parent->addChild(element);
		return;
	}
	// The div, not the table, takes the height and the overflow, so rows that do not fit scroll
	// inside it.
	XMLNode* div = appendElement(parent, "div");
	div->setAttr("style", "overflow: auto; height: " + renderValue<Extent>(table, prop::HEIGHT)->cssVal());
	div->addChild(element);
}

}  // namespace

std::string TablePeer::getContainerID(Component* child)
{
	// Must equal the td id written in renderRow, because a cell component that is updated on its
	// own is drawn into the element with this id.
	return child ? getElementID(child->getParent()) + "_cell_" + child->getRenderID() : "";
}

void TablePeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void TablePeer::renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* component)
{
	auto* table = dynamic_cast<Table*>(component);
	if (!context || !table || !parent || !context->getServerMessage())
		return;
	tabledirective::renderInit(context, table);
	renderTable(context, update, parent, table);
}

void TablePeer::renderTable(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Table* table)
{
	std::string id = getElementID(table);
	XMLNode* element = new XMLNode("table");
	element->setAttr("id", id);
	renderTableStyle(context, element, table);
	renderColGroup(element, table);
	XMLNode* tbody = appendElement(element, "tbody");
	tbody->setAttr("id", id + "_tbody");
	renderCells(context, update, tbody, table, true);
	appendWithHeightHack(table, parent, element);
	// Cleared once the new structure is drawn; left set, it would make renderUpdate replace the
	// whole table every time.
	table->setStructureChanged(false);
}

void TablePeer::renderCells(RenderContext* context, ServerComponentUpdate* update, XMLNode* tbody, Table* table,
	bool withHeader)
{
	std::string padding = defaultPadding(table);
	XMLNode* firstRow = nullptr;
	if (withHeader && table->isHeaderVisible())
		firstRow = renderRow(context, update, tbody, table, -1, -1, padding);
	TableModel* model = table->getModel();
	// A disposed table has to be drawn in full, so the record of single changed rows is dropped
	// before it is read below.
	if (table->isDisposed()) {
		table->clearDisposed();
		if (model)
			model->clearUpdatedRows();
	}
	std::vector<int> rows;
	if (model) {
		std::vector<int> updated;
		model->getUpdatedRows(updated);
		if (updated.empty())
			model->getVisibleRowIndices(rows);
		else
			for (int row : updated)
				rows.push_back(model->getRowId(row));
	}
	for (size_t i = 0; i < rows.size(); ++i) {
		XMLNode* tr = renderRow(context, update, tbody, table, static_cast<int>(i), rows[i], padding);
		// Without a header the first body row takes its place as the row that gets the spacers.
		if (!firstRow)
			firstRow = tr;
	}
	// One row is enough, as the cells of a column share their width.
	if (firstRow && isWidthWorkaroundRequired(context, table))
		for (const Reference<XMLNode>& td : firstRow->getChildElementsByTagName("td"))
			td->addChild(createWidthSpacer());
}

// row is the position used to fetch the cell components, with -1 for the header; number is the
// model's row id and goes into the element id. Table id "t" with number 7 gives "t_tr_7", the
// header "t_tr_header".
XMLNode* TablePeer::renderRow(RenderContext* context, ServerComponentUpdate* update, XMLNode* tbody, Table* table,
	int row, int number, const std::string& padding)
{
	std::string id = getElementID(table);
	XMLNode* tr = appendElement(tbody, "tr");
	tr->setAttr("id", id + "_tr_" + (row == -1 ? std::string("header") : std::to_string(number)));
	int columns = table->getColumnModel() ? table->getColumnModel()->getColumnCount() : 0;
	for (int c = 0; c < columns; ++c) {
		// The first null cell ends the row; later columns are not asked.
		Component* cell = table->getCellComponent(c, row);
		if (!cell)
			break;
		XMLNode* td = appendElement(tr, "td");
		td->setAttr("id", id + "_cell_" + cell->getRenderID());
		CssStyle style;
		borderrender::renderToStyle(&style, table, prop::BORDER);
		const CellLayoutData* data = tableLayoutData(cell);
		celllayoutdatarender::renderToElementAndStyle(td, &style, cell, data, padding);
		celllayoutdatarender::renderBackgroundImageToStyle(&style, context, cell, data);
		td->setAttr("style", style.renderInline());
		// An invisible cell keeps its empty td, so the cells after it stay in their columns.
		if (cell->isVisible())
			renderChildInto(context, update, td, cell, getContainerID(cell));
	}
	return tr;
}

void TablePeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	auto* table = update ? dynamic_cast<Table*>(update->getParent()) : nullptr;
	if (!context || !table)
		return;
	// The partial ways below leave the header row alone and count on it being there, so a table
	// without a visible header is replaced whole. The old element is removed before the new one
	// with the same id is added, and the entry in replaced tells the caller that everything below
	// was redrawn too.
	if (table->isDisposed() || table->isStructureChanged() || !table->isHeaderVisible()) {
		tabledirective::renderDispose(context, table);
		renderElementRemove(context->getServerMessage(), getElementID(table));
		renderAdd(context, update, targetId, table);
		replaced.insert(table);
		return;
	}
	std::vector<int> updated;
	if (table->getModel())
		table->getModel()->getUpdatedRows(updated);
	// No listed rows, or no model at all, means it is not known which rows changed, so the whole
	// body is refilled.
	if (updated.empty()) {
		debugOut("body refresh only !!");
		renderBodyUpdate(context, update, table);
		return;
	}
	renderUpdatedRows(context, update, table, updated);
}

// Needs a model and a list in ascending order: the list is walked backwards, and that alone puts
// higher rows first. renderUpdate comes here only with a non-empty list, which it can get only
// from a model.
void TablePeer::renderUpdatedRows(RenderContext* context, ServerComponentUpdate* update, Table* table,
	const std::vector<int>& rows)
{
	tabledirective::renderRowRefresh(context, table, rows);
	std::string id = getElementID(table);
	std::string padding = defaultPadding(table);
	TableModel* model = table->getModel();
	ServerMessage* message = context->getServerMessage();
	// Higher rows first, so that the row each one names as its sibling is
	// already in place.
	for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
		int row = *it;
		// Names the element that follows the row. If row 3 is changed and row 4 has id 9, it is
		// the table id plus "_tr_9"; it stays empty for the last row or when the next id is
		// negative.
		std::string sibling;
		if (row < model->getRowCount() - 1 && model->getRowId(row + 1) >= 0)
			sibling = id + "_tr_" + std::to_string(model->getRowId(row + 1));
		int number = model->getRowId(row);
		// The new row carries the same id, so the old one has to go first.
		renderElementRemove(message, id + "_tr_" + std::to_string(number));
		XMLNode* domAdd = renderElementAdd(message);
		Reference<XMLNode> content = new XMLNode("content");
		renderRow(context, update, content.get(), table, row, number, padding);
		renderElementAddContent(domAdd, id + "_tbody", sibling, content.get());
	}
	// Done after the loop, so that the next update does not send the same rows again.
	model->clearUpdatedRows();
}

void TablePeer::renderBodyUpdate(RenderContext* context, ServerComponentUpdate* update, Table* table)
{
	tabledirective::renderBodyDispose(context, table);
	ServerMessage* message = context->getServerMessage();
	message->addLibrary("/ovk/core/js/ovkUpdate.js");
	std::string tbodyId = getElementID(table) + "_tbody";
	// The header is the first child of the tbody and stays, which is why removal starts at 1 and
	// renderCells is called without the header.
	renderElementRemoveChildren(message, tbodyId, 1);
	XMLNode* domAdd = renderElementAdd(message);
	Reference<XMLNode> content = new XMLNode("content");
	renderCells(context, update, content.get(), table, false);
	renderElementAddContent(domAdd, tbodyId, content.get());
	tabledirective::renderBodyRefresh(context, table);
}

void TablePeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	tabledirective::renderDispose(context, dynamic_cast<Table*>(component));
}

void TablePeer::processAction(ClientInput* input, Component* component, XMLNode* action)
{
	if (input && component && action)
		input->setComponentAction(component, prop::ACTION, new OVKString(action->getAttr("value")));
}

// Accepts only the selection and unselection properties and ignores others. Row entries with
// indices "2", "" and "5" give the vector 2, 5; a property without usable rows still stores an
// empty vector.
void TablePeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	if (!input || !component || !property)
		return;
	int index = propertyName2Index(property->getAttr("name"));
	if (index != prop::SELECTION && index != prop::UNSELECTION)
		return;
	Reference<OVKIntVector> rows = new OVKIntVector();
	std::string line;
	for (const Reference<XMLNode>& row : property->getChildElementsByTagName("row")) {
		std::string text = row->getAttr("index");
		if (text.empty())
			continue;
		rows->push_back(parseInt(text));
		line += std::to_string(rows->values().back()) + " ";
	}
	debugOut(index == prop::UNSELECTION ? "un" : "", "selected indices: ", line);
	input->setComponentProperty(component, index, rows.get());
}

}  // namespace ovk
