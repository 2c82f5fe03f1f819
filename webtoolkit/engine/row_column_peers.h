// Row (a one-row table of cells) and Column (a stack of divs): children in
// cells of their own with a spacing cell between neighbours, updated by
// adding and removing cells, and a few style properties in place.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class CellLayoutData;

// What Row and Column share; the subclass says which elements and which
// layout data it uses.
class LinearContainerPeer : public PartialPeer {
public:
	LinearContainerPeer();
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;

protected:
	virtual const char* cellTag() const = 0;
	// "width" for a Row's spacing, "height" for a Column's.
	virtual const char* spacingDimension() const = 0;
	virtual const CellLayoutData* getLayoutData(const Component* child) const = 0;
	// The size the cell takes from the child's layout data.
	virtual void renderCellSize(const CellLayoutData* layoutData, CssStyle& style) const = 0;
	// The id of the element that holds the cells.
	virtual std::string getHolderID(const Component* container) const = 0;
	// The outer element's look shared by both: border, colours, font, padding.
	static void renderBoxStyle(const Component* container, CssStyle& style);

	void renderChild(RenderContext* context, ServerComponentUpdate* update, XMLNode* holder, Component* container,
		Component* child);
	void renderChildren(RenderContext* context, ServerComponentUpdate* update, XMLNode* holder, Component* container);
	void renderSpacingCell(XMLNode* holder, Component* container, Component* child);
	void storeRenderState(RenderContext* context, Component* container);

private:
	void renderRemoveChildren(RenderContext* context, ServerComponentUpdate* update);
	void renderAddChildren(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced);
	std::string spacingID(const Component* container, const Component* child) const;
};

class RowPeer : public LinearContainerPeer {
public:
	std::string getClassName() const override { return "RowPeer"; }
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;

protected:
	const char* cellTag() const override { return "td"; }
	const char* spacingDimension() const override { return "width"; }
	const CellLayoutData* getLayoutData(const Component* child) const override;
	void renderCellSize(const CellLayoutData* layoutData, CssStyle& style) const override;
	std::string getHolderID(const Component* row) const override { return getElementID(row) + "_tr"; }
};

class ColumnPeer : public LinearContainerPeer {
public:
	std::string getClassName() const override { return "ColumnPeer"; }
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;

protected:
	const char* cellTag() const override { return "div"; }
	const char* spacingDimension() const override { return "height"; }
	const CellLayoutData* getLayoutData(const Component* child) const override;
	void renderCellSize(const CellLayoutData* layoutData, CssStyle& style) const override;
	std::string getHolderID(const Component* column) const override { return getElementID(column); }
};

}  // namespace ovk
