// Tables: one XHTML table of header and body rows whose cells hold the cell
// components' own markup, and the browser's table processor for rollover,
// selection and clicks. A changed table is drawn anew, or row by row when
// its model tracks the rows it changed.
#pragma once

#include "webtoolkit/engine/peer_support.h"

#include <vector>

namespace ovk {

class Table;

class TablePeer : public BasicPeer {
public:
	std::string getClassName() const override { return "TablePeer"; }
	// "<table id>_cell_<render id>".
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
	void processAction(ClientInput* input, Component* component, XMLNode* action) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;

private:
	void renderTable(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Table* table);
	void renderCells(RenderContext* context, ServerComponentUpdate* update, XMLNode* tbody, Table* table,
		bool withHeader);
	XMLNode* renderRow(RenderContext* context, ServerComponentUpdate* update, XMLNode* tbody, Table* table, int row,
		int number, const std::string& padding);
	void renderBodyUpdate(RenderContext* context, ServerComponentUpdate* update, Table* table);
	void renderUpdatedRows(RenderContext* context, ServerComponentUpdate* update, Table* table,
		const std::vector<int>& rows);
};

}  // namespace ovk
