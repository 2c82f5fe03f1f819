/*
 * Writes the directives that set up, refresh and dispose tables in the browser. Each render
 * function first checks its arguments with usable, then gets an item for the table from
 * newDirective and puts its flags and selection on it. Teardown goes into the PREREMOVE group of
 * the message and setup into POSTUPDATE, so a refresh of rows writes to both.
 */
#include "webtoolkit/engine/table_directives.h"

#include "webtoolkit/core/table.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/peer_support.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk::tabledirective {

namespace {

constexpr const char* kTableProcessor = "OVKTable.MessageProcessor";

// A new directive of the table processor holding the table's item.
XMLNode* newDirective(RenderContext* context, Table* table, int group, const char* name, XMLNode** directive = nullptr)
{
	// The message is used without a check, so callers have to ask usable first.
	ServerMessage* message = context->getServerMessage();
	message->addLibrary("/ovk/core/js/Table.js");
	message->addLibrary("/ovk/core/js/TableUpdate.js");
	Reference<XMLNode> element = message->getItemizedDirective(group, kTableProcessor, name, false);
	if (directive)
		*directive = element.get();
	XMLNode* item = appendElement(element.get(), "item");
	item->setAttr("eid", getElementID(table));
	return item;
}

bool usable(RenderContext* context, Table* table) { return context && table && context->getServerMessage(); }

// Names the properties that make up one effect, so that rollover and selection share effectStyle.
struct EffectProperties {
	int foreground, background, font, image;
};

// A disabled effect gives an empty style even when its colors or font are set.
std::string effectStyle(RenderContext* context, Table* table, const EffectProperties& p, bool enabled)
{
	if (!enabled)
		return "";
	CssStyle style;
	colorrender::renderToStyle(&style, table, p.foreground, p.background);
	fontrender::renderToStyle(&style, renderValue<Font>(table, p.font));
	fillimagerender::renderToStyle(&style, context, renderValue<FillImage>(table, p.image), 1);
	return style.renderInline();
}

// Writes the selection flags and the selected rows among the visible ones. With rows 10 to 19
// visible and 3 and 12 selected, only 12 is sent.
void renderSelection(Table* table, XMLNode* item)
{
	item->setAttr("selection-enabled", "true");
	ListSelectionModel* selection = table->getSelectionModel();
	// Mode 2 is multiple selection; for any other mode the attribute is left out.
	if (selection && selection->getSelectionMode() == 2)
		item->setAttr("selection-mode", "multiple");
	// Selection stays enabled for the browser even when there are no rows to report.
	if (!selection || !table->getModel())
		return;
	std::vector<int> visible, selected;
	table->getModel()->getVisibleRowIndices(visible);
	selection->filterSelectedIndices(visible, selected);
	if (selected.empty())
		return;
	XMLNode* element = appendElement(item, "selection");
	for (int row : selected)
		appendElement(element, "row")->setAttr("index", std::to_string(row));
}

bool selectionEnabled(const Table* table) { return table->getRenderBoolProperty(prop::SELECTION_ENABLED, false); }

}  // namespace

// The two styles go on the directive, the flags on the table's item. Flags are written only when
// they differ from the default, so a missing "enabled" means the table is enabled.
void renderInit(RenderContext* context, Table* table)
{
	if (!usable(context, table))
		return;
	XMLNode* directive = nullptr;
	XMLNode* item = newDirective(context, table, ServerMessage::POSTUPDATE, "init", &directive);
	bool rollover = table->getRenderBoolProperty(prop::ROLLOVER_ENABLED, false);
	directive->setAttr("rollover-style",
		effectStyle(context, table,
			{prop::ROLLOVER_FOREGROUND, prop::ROLLOVER_BACKGROUND, prop::ROLLOVER_FONT,
				prop::ROLLOVER_BACKGROUND_IMAGE},
			rollover));
	directive->setAttr("selection-style",
		effectStyle(context, table,
			{prop::SELECTION_FOREGROUND, prop::SELECTION_BACKGROUND, prop::SELECTION_FONT,
				prop::SELECTION_BACKGROUND_IMAGE},
			selectionEnabled(table)));
	if (table->isHeaderVisible())
		item->setAttr("header-visible", "true");
	if (table->isSelectBoxVisible())
		item->setAttr("selectbox-visible", "true");
	if (table->hasActionListeners())
		item->setAttr("server-notify", "true");
	if (rollover)
		item->setAttr("rollover-enabled", "true");
	if (selectionEnabled(table))
		renderSelection(table, item);
	if (!table->isRenderEnabled())
		item->setAttr("enabled", "false");
}

void renderDispose(RenderContext* context, Table* table)
{
	if (usable(context, table))
		newDirective(context, table, ServerMessage::PREREMOVE, "dispose");
}

void renderBodyDispose(RenderContext* context, Table* table)
{
	if (usable(context, table))
		newDirective(context, table, ServerMessage::PREREMOVE, "body-dispose");
}

// Sends the selection again, because the new body has to show it like the first one did.
void renderBodyRefresh(RenderContext* context, Table* table)
{
	if (!usable(context, table))
		return;
	XMLNode* item = newDirective(context, table, ServerMessage::POSTUPDATE, "body-refresh");
	if (selectionEnabled(table))
		renderSelection(table, item);
}

// Replaces single rows: the old ones are disposed and the new ones set up under the same list of
// indices. Rows 3, 4 and 7 give "3,4,7".
void renderRowRefresh(RenderContext* context, Table* table, const std::vector<int>& rows)
{
	if (!usable(context, table))
		return;
	std::string indices;
	for (int row : rows)
		indices += (indices.empty() ? "" : ",") + std::to_string(row);
	newDirective(context, table, ServerMessage::PREREMOVE, "dispose-rows")->setAttr("row-indices", indices);
	XMLNode* init = newDirective(context, table, ServerMessage::POSTUPDATE, "init-rows");
	init->setAttr("row-indices", indices);
	// This is the selection of all visible rows, not just of those refreshed.
	if (selectionEnabled(table))
		renderSelection(table, init);
}

}  // namespace ovk::tabledirective
