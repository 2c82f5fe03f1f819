// The plain layout containers: Row (children side by side), Column (one below
// the other) and Grid (a table of a given number of columns or rows). All
// their settings are properties, so styles can give them too.
#pragma once

#include "webtoolkit/core/component.h"

namespace ovk {

// What a Row and a Column share: a border, the spacing between children and
// the padding inside the border.
class LinearContainer : public Component {
public:
	void setBorder(Border* b) { setProperty(prop::BORDER, b); }
	Border* getBorder() const { return getPropertyAs<Border>(prop::BORDER); }
	void setCellSpacing(Extent* e) { setProperty(prop::CELL_SPACING, e); }
	Extent* getCellSpacing() const { return getPropertyAs<Extent>(prop::CELL_SPACING); }
	void setInsets(Insets* i) { setProperty(prop::INSETS, i); }
	Insets* getInsets() const { return getPropertyAs<Insets>(prop::INSETS); }
};

class Row : public LinearContainer {
public:
	ComponentKind kind() const override { return ComponentKind::Row; }
	void setAlignment(Alignment* a) { setProperty(prop::ALIGNMENT, a); }
	Alignment* getAlignment() const { return getPropertyAs<Alignment>(prop::ALIGNMENT); }
};

class Column : public LinearContainer {
public:
	ComponentKind kind() const override { return ComponentKind::Column; }
};

class Grid : public BoxedComponent<Component> {
public:
	enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };
	static constexpr int kDefaultSize = 2;
	Grid() = default;
	explicit Grid(int size) { setSize(size); }
	ComponentKind kind() const override { return ComponentKind::Grid; }
	// Columns of a horizontal grid, rows of a vertical one.
	void setSize(int size) { setIntProperty(prop::SIZE, size); }
	int getSize() const { return getIntProperty(prop::SIZE, kDefaultSize); }
	void setOrientation(int o) { setIntProperty(prop::ORIENTATION, o); }
	int getOrientation() const { return getIntProperty(prop::ORIENTATION, HORIZONTAL); }
	// A null extent removes the entry.
	void setColumnWidth(int column, Extent* e) { setIndexedProperty(prop::COLUMN_WIDTH, column, e); }
	Extent* getColumnWidth(int column) const
	{
		return dynamic_cast<Extent*>(getIndexedProperty(prop::COLUMN_WIDTH, column));
	}
	void setRowHeight(int row, Extent* e) { setIndexedProperty(prop::ROW_HEIGHT, row, e); }
	Extent* getRowHeight(int row) const { return dynamic_cast<Extent*>(getIndexedProperty(prop::ROW_HEIGHT, row)); }
};

}  // namespace ovk
