// Per-child layout hints a container reads when it places a child: cell
// alignment, background and padding, and per container kind a width, height,
// spans, split-pane sizes or a tab title. Readable from "layout-data" XML.
#pragma once

#include "webtoolkit/core/values.h"
#include "webtoolkit/core/xml_node.h"

namespace ovk {

// Declared ahead because LayoutData's as...() methods return pointers to classes that are defined
// below it and derive from it.
class RowLayoutData;
class ColumnLayoutData;
class GridLayoutData;
class SplitPaneLayoutData;
class CellLayoutData;
class TableLayoutData;

// The base holds the hints shared by all containers. A container asks for the kind it needs
// through the as...() methods, which answer null unless a derived class overrides them, so it can
// test the result instead of casting.
class LayoutData : public OVKObject {
public:
	std::string getClassName() const override { return "LayoutData"; }
	virtual RowLayoutData* asRowLayoutData() { return nullptr; }
	virtual ColumnLayoutData* asColumnLayoutData() { return nullptr; }
	virtual GridLayoutData* asGridLayoutData() { return nullptr; }
	virtual SplitPaneLayoutData* asSplitPaneLayoutData() { return nullptr; }
	virtual CellLayoutData* asCellLayoutData() { return nullptr; }
	virtual TableLayoutData* asTableLayoutData() { return nullptr; }
	// Applies one "property" element; indices a class does not know are ignored.
	virtual void parseProperty(int index, XMLNode* property);

	// The setters share the value by reference count; null clears the hint.
	void setAlignment(Alignment* a) { alignment_ = a; }
	void setBackground(Color* c) { background_ = c; }
	void setBackgroundImage(FillImage* i) { backgroundImage_ = i; }
	void setInsets(Insets* i) { insets_ = i; }
	// The getters lend a plain pointer: it is null when the hint is unset, and a caller that keeps
	// it beyond this object or the next setter needs its own Reference.
	Alignment* getAlignment() const { return alignment_.get(); }
	Color* getBackground() const { return background_.get(); }
	FillImage* getBackgroundImage() const { return backgroundImage_.get(); }
	Insets* getInsets() const { return insets_.get(); }

	// A new object of the element's "type", or null for an unknown type or
	// one without "properties".
	static LayoutData* createFromXML(XMLNode* element);
	// Applies the elements in order, so when a name occurs twice the later one has the last word.
	// Fields that are not named keep their values.
	void parse(const std::vector<Reference<XMLNode>>& properties);

private:
	Reference<Alignment> alignment_;
	Reference<Color> background_;
	Reference<FillImage> backgroundImage_;
	Reference<Insets> insets_;
};

// Adds no data, only the answer to asCellLayoutData(). The row, column, grid and table kinds
// inherit that answer; the split-pane and tab kinds derive from LayoutData directly and give null.
class CellLayoutData : public LayoutData {
public:
	std::string getClassName() const override { return "CellLayoutData"; }
	CellLayoutData* asCellLayoutData() override { return this; }
};

// Answers both asRowLayoutData() and asCellLayoutData(), so code that handles only cells can use
// it too.
class RowLayoutData : public CellLayoutData {
public:
	std::string getClassName() const override { return "RowLayoutData"; }
	RowLayoutData* asRowLayoutData() override { return this; }
	void parseProperty(int index, XMLNode* property) override;
	void setWidth(Extent* e) { width_ = e; }
	Extent* getWidth() const { return width_.get(); }

private:
	Reference<Extent> width_;
};

// The counterpart of RowLayoutData with a height: a "width" property here falls through to the
// base and is ignored.
class ColumnLayoutData : public CellLayoutData {
public:
	std::string getClassName() const override { return "ColumnLayoutData"; }
	ColumnLayoutData* asColumnLayoutData() override { return this; }
	void parseProperty(int index, XMLNode* property) override;
	void setHeight(Extent* e) { height_ = e; }
	Extent* getHeight() const { return height_.get(); }

private:
	Reference<Extent> height_;
};

class GridLayoutData : public CellLayoutData {
public:
	std::string getClassName() const override { return "GridLayoutData"; }
	GridLayoutData* asGridLayoutData() override { return this; }
	void parseProperty(int index, XMLNode* property) override;
	// -1 in the grid's direction fills the rest of the line.
	void setColumnSpan(int span) { columnSpan_ = span; }
	// Spans are stored without a range check, both here and when read from XML, so a reader must
	// be ready for 0 and negative values.
	void setRowSpan(int span) { rowSpan_ = span; }
	int getColumnSpan() const { return columnSpan_; }
	int getRowSpan() const { return rowSpan_; }

private:
	// A child without a span setting takes one cell each way.
	int columnSpan_ = 1;
	int rowSpan_ = 1;
};

// Has no settings beyond those of a cell; the separate type lets a table tell its own data apart.
class TableLayoutData : public CellLayoutData {
public:
	std::string getClassName() const override { return "TableLayoutData"; }
	TableLayoutData* asTableLayoutData() override { return this; }
};

// Sizes stay null until set, so a reader can tell "no limit given" from a limit of 0.
class SplitPaneLayoutData : public LayoutData {
public:
	enum Overflow { OVERFLOW_AUTO = 0, OVERFLOW_HIDDEN = 1, OVERFLOW_SCROLL = 2 };
	std::string getClassName() const override { return "SplitPaneLayoutData"; }
	SplitPaneLayoutData* asSplitPaneLayoutData() override { return this; }
	void parseProperty(int index, XMLNode* property) override;
	void setMaximumSize(Extent* e) { maximumSize_ = e; }
	void setMinimumSize(Extent* e) { minimumSize_ = e; }
	// Takes a plain int and stores it unchecked; XML input can only give the three enumerators.
	void setOverflow(int overflow) { overflow_ = overflow; }
	Extent* getMaximumSize() const { return maximumSize_.get(); }
	Extent* getMinimumSize() const { return minimumSize_.get(); }
	int getOverflow() const { return overflow_; }

private:
	Reference<Extent> maximumSize_;
	Reference<Extent> minimumSize_;
	int overflow_ = OVERFLOW_AUTO;
};

// Has no as...() method in the base, so reaching the title from a LayoutData pointer takes a
// dynamic_cast.
class TabPaneLayoutData : public LayoutData {
public:
	std::string getClassName() const override { return "TabPaneLayoutData"; }
	void parseProperty(int index, XMLNode* property) override;
	const std::string& getTitle() const { return title_; }
	void setTitle(const std::string& title) { title_ = title; }

private:
	std::string title_;
};

// The reader of property 77: the "layout-data" child of a property element.
struct LayoutDataPeer {
	// Returns a new object that nobody counts yet, or null; the caller must put it in a Reference
	// or delete it.
	static OVKObject* getValue(XMLNode* property);
};

} // namespace ovk
