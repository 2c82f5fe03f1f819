// The models of a table: the cell values (TableModel, DefaultTableModel of
// text cells), the ordered columns (TableColumnModel), their events and the
// listener pairs through which tables hear of changes.
#pragma once

#include "webtoolkit/core/listeners.h"
#include "webtoolkit/core/values.h"

#include <climits>

namespace ovk {

class TableModel;
class Table;
class Component;

// Makes the component of one cell.
class TableCellRenderer : public OVKObject {
public:
	std::string getClassName() const override { return "TableCellRenderer"; }
	// A new component for the value at a model column and row (-1: the
	// header), or null.
	virtual Component* getComponent(Table* table, OVKObject* value, int column, int row) const = 0;
	// Called on the default header renderer when the columns are made anew.
	virtual void refresh() {}
};

// Tells listeners which cells changed and how. The row range is inclusive at both ends, and a
// single column or kAllColumns narrows or widens it.
class TableModelEvent : public OVKObject {
public:
	enum Type { DELETE = 1, INSERT = 2, UPDATE = 3, STRUCTURE_CHANGED = 4 };
	// Negative, so it cannot collide with a real column index.
	static constexpr int kAllColumns = -2;
	// Stands below the first data row, 0; fireTableStructureChanged passes the same value as both
	// ends of its range.
	static constexpr int kHeaderRow = -1;
	// Means "all rows may differ". INT_MAX is an open end and not a real row, so a listener must
	// limit it to the row count before looping.
	explicit TableModelEvent(TableModel* source) : TableModelEvent(source, kAllColumns, 0, INT_MAX, UPDATE) {}
	TableModelEvent(TableModel* source, int row) : TableModelEvent(source, kAllColumns, row, row, UPDATE) {}
	TableModelEvent(TableModel* source, int first, int last) : TableModelEvent(source, kAllColumns, first, last, UPDATE) {}
	// The other constructors delegate here. Neither the range nor the type is checked, so the
	// values arrive at listeners as given.
	TableModelEvent(TableModel* source, int column, int first, int last, int type = UPDATE)
		: source_(source), first_(first), last_(last), column_(column), type_(type)
	{
	}
	std::string getClassName() const override { return "TableModelEvent"; }
	TableModel* getSource() const { return source_; }
	int getFirstRow() const { return first_; }
	int getLastRow() const { return last_; }
	int getColumn() const { return column_; }
	int getType() const { return type_; }

private:
	// The model must outlive the event. A listener that keeps the event beyond its callback cannot
	// rely on this pointer.
	TableModel* source_; // not counted
	int first_, last_, column_, type_;
};

// Implemented by whatever must follow a model's changes. The callback runs synchronously inside
// the call that changed the model.
class TableModelListener : public Registered<TableModelListener> {
public:
	virtual void tableChanged(TableModelEvent* event) = 0;
};

// The listener list a model inherits, with typed names over the generic ListenerSupport.
class TableModelListenerSupport : public ListenerSupport<TableModelListener> {
public:
	void addTableModelListener(TableModelListener* l) { addListener(l); }
	void removeTableModelListener(TableModelListener* l) { removeListener(l); }
	bool hasTableModelListeners() const { return hasListeners(); }
	// Virtual, so a model can intercept its events before they are handed out. The same event
	// object goes to each listener.
	virtual void fireTableChanged(TableModelEvent* e)
	{
		fire([&](TableModelListener* l) { l->tableChanged(e); });
	}
};

// The interface a table reads its cells through. Subclasses must supply the counts, names, classes
// and values; the remaining methods have defaults that suit a model showing all its rows and
// tracking no updates.
class TableModel : public OVKObject, public TableModelListenerSupport {
public:
	std::string getClassName() const override { return "TableModel"; }
	// Rows changed since the last render.
	virtual void getUpdatedRows(std::vector<int>&) {}
	// The default of -1 means the row has no id of its own.
	virtual int getRowId(int) const { return -1; }
	virtual void clearUpdatedRows() {}
	virtual bool isRowDisabled(int) const { return false; }
	virtual std::string getColumnClass(int column) const = 0;
	virtual int getColumnCount() const = 0;
	virtual std::string getColumnName(int column) const = 0;
	virtual int getFirstVisibleRow() const { return 0; }
	// Inclusive, hence the - 1. With no rows it is -1, below the first visible row, which
	// getVisibleRowIndices turns into an empty list.
	virtual int getLastVisibleRow() const { return getRowCount() - 1; }
	virtual int getRowCount() const = 0;
	// The rows to render, in order.
	virtual void getVisibleRowIndices(std::vector<int>& rows) const;
	// A new value the caller owns, or null.
	virtual OVKObject* getValueAt(int column, int row) const = 0;
	// Called once after the table was disposed.
	virtual void reset() {}
};

// Adds default column names and the fire helpers. A subclass calls the matching helper after it
// has changed its data, since listeners may read the model during the call.
class AbstractTableModel : public TableModel {
public:
	std::string getClassName() const override { return "AbstractTableModel"; }
	std::string getColumnClass(int) const override { return "OVKObject"; }
	// Spreadsheet letters, least significant first: 0 A, 25 Z, 26 AA, 27 BA.
	std::string getColumnName(int column) const override;
	// Cell values may all differ but the columns are the same; changed columns need
	// fireTableStructureChanged.
	void fireTableDataChanged() { fireEvent(TableModelEvent::kAllColumns, 0, INT_MAX, TableModelEvent::UPDATE); }
	// The rows carry no range here, so listeners must look at the type before using them.
	void fireTableStructureChanged() { fireEvent(TableModelEvent::kAllColumns, -1, -1, TableModelEvent::STRUCTURE_CHANGED); }
	void fireTableRowsUpdated(int first, int last) { fireEvent(TableModelEvent::kAllColumns, first, last, TableModelEvent::UPDATE); }
	void fireTableRowsInserted(int first, int last) { fireEvent(TableModelEvent::kAllColumns, first, last, TableModelEvent::INSERT); }
	// The indices are those the rows had before removal; by the time listeners run, other rows may
	// stand there or none.
	void fireTableRowsDeleted(int first, int last) { fireEvent(TableModelEvent::kAllColumns, first, last, TableModelEvent::DELETE); }
	// The arguments are column first, then row, as in getValueAt.
	void fireTableCellUpdated(int column, int row) { fireEvent(column, row, row, TableModelEvent::UPDATE); }

private:
	void fireEvent(int column, int first, int last, int type);
};

// Rows of text cells; a row may hold fewer cells than there are columns.
class DefaultTableModel : public AbstractTableModel {
public:
	DefaultTableModel() = default;
	// Builds the size through the setters, giving rows without cells and columns without names. A
	// negative count leaves that dimension at zero.
	DefaultTableModel(int columns, int rows);
	std::string getClassName() const override { return "DefaultTableModel"; }
	// The name list doubles as the column count, so an unnamed column still needs its empty entry.
	int getColumnCount() const override { return static_cast<int>(columnNames_.size()); }
	std::string getColumnName(int column) const override;
	int getRowCount() const override { return static_cast<int>(rows_.size()); }
	OVKObject* getValueAt(int column, int row) const override;

	// Negative counts and indices change nothing.
	void setRowCount(int n);
	// Cells past a reduced count stay stored in their rows, but getValueAt no longer returns them.
	void setColumnCount(int n);
	// The length of the list also becomes the new column count.
	void setColumnNames(const std::vector<std::string>& names) { columnNames_ = names; }
	void setColumnName(int index, const std::string& name);
	// Later rows move down; an index past the end first adds empty rows.
	void insertRow(int index, const std::vector<std::string>& values);
	void addRow(const std::vector<std::string>& values) { insertRow(getRowCount(), values); }
	// The pointer must address at least count strings; they are copied before the row is inserted.
	void addRow(const std::string* values, unsigned count) { addRow(std::vector<std::string>(values, values + count)); }
	void deleteRow(int index);
	void setValueAt(const std::string& value, int column, int row);
	// Unlike getValueAt this throws std::out_of_range for a bad row, negative ones included, as
	// they turn into huge unsigned values. The reference holds only until the rows are next
	// changed.
	const std::vector<std::string>& rowCells(int row) const { return rows_.at(static_cast<size_t>(row)); }

private:
	// Indexed by row, then column. Rows may differ in length, so check a row's size before
	// indexing into it.
	std::vector<std::vector<std::string>> rows_;
	std::vector<std::string> columnNames_;
};

// Describes how one column is shown. Its place on screen is its position in the column model,
// while modelIndex_ names the data column it shows, so moving a column leaves the data alone.
class TableColumn : public OVKObject {
public:
	// Everything but the model index is optional and stays null when not given.
	explicit TableColumn(int modelIndex, Extent* width = nullptr, TableCellRenderer* cellRenderer = nullptr,
		TableCellRenderer* headerRenderer = nullptr);
	std::string getClassName() const override { return "TableColumn"; }
	int getModelIndex() const { return modelIndex_; }
	void setModelIndex(int index) { modelIndex_ = index; }
	Extent* getWidth() const { return width_.get(); }
	void setWidth(Extent* e) { width_ = e; }
	OVKObject* getIdentifier() const { return identifier_.get(); }
	void setIdentifier(OVKObject* id) { identifier_ = id; }
	OVKObject* getHeaderValue() const { return headerValue_.get(); }
	void setHeaderValue(OVKObject* value) { headerValue_ = value; }
	TableCellRenderer* getCellRenderer() const { return cellRenderer_.get(); }
	void setCellRenderer(TableCellRenderer* r) { cellRenderer_ = r; }
	TableCellRenderer* getHeaderRenderer() const { return headerRenderer_.get(); }
	void setHeaderRenderer(TableCellRenderer* r) { headerRenderer_ = r; }

private:
	// Stored without a range check, as the column does not know its table model.
	int modelIndex_;
	Reference<OVKObject> headerValue_;
	Reference<OVKObject> identifier_;
	Reference<TableCellRenderer> cellRenderer_;
	Reference<TableCellRenderer> headerRenderer_;
	Reference<Extent> width_;
};

class TableColumnModel;

// The meaning of the two indices depends on the callback: an added column has from -1 and to its
// position, a moved one has both, and a single removed one has from its old position and to -1.
class TableColumnModelEvent : public OVKObject {
public:
	TableColumnModelEvent(TableColumnModel* source, int from, int to) : source_(source), from_(from), to_(to) {}
	std::string getClassName() const override { return "TableColumnModelEvent"; }
	TableColumnModel* getSource() const { return source_; }
	int getFromIndex() const { return from_; }
	int getToIndex() const { return to_; }

private:
	// A plain pointer, so the column model has to outlive the event.
	TableColumnModel* source_;
	int from_, to_;
};

class TableColumnModelListener : public Registered<TableColumnModelListener> {
public:
	virtual void columnAdded(TableColumnModelEvent* e) = 0;
	virtual void columnMoved(TableColumnModelEvent* e) = 0;
	virtual void columnRemoved(TableColumnModelEvent* e) = 0;
};

// Each fire method picks one listener callback; DefaultTableColumnModel selects among them by
// member pointer.
class TableColumnModelListenerSupport : public ListenerSupport<TableColumnModelListener> {
public:
	void addTableColumnModelListener(TableColumnModelListener* l) { addListener(l); }
	void removeTableColumnModelListener(TableColumnModelListener* l) { removeListener(l); }
	bool hasTableColumnModelListeners() const { return hasListeners(); }
	virtual void fireColumnAdded(TableColumnModelEvent* e)
	{
		fire([&](TableColumnModelListener* l) { l->columnAdded(e); });
	}
	virtual void fireColumnMoved(TableColumnModelEvent* e)
	{
		fire([&](TableColumnModelListener* l) { l->columnMoved(e); });
	}
	virtual void fireColumnRemoved(TableColumnModelEvent* e)
	{
		fire([&](TableColumnModelListener* l) { l->columnRemoved(e); });
	}
};

// The ordered list of columns as a table sees it. The order here is the display order.
class TableColumnModel : public OVKObject, public TableColumnModelListenerSupport {
public:
	std::string getClassName() const override { return "TableColumnModel"; }
	virtual TableColumn* getColumn(int index) const = 0;
	virtual int getColumnCount() const = 0;
	// Takes any object because the default model compares identity only; -1 means it is not in the
	// list.
	virtual int getColumnIndex(const OVKObject* column) const = 0;
	virtual void addColumn(TableColumn* column) = 0;
	virtual const std::vector<Reference<TableColumn>>& getColumns() const = 0;
	virtual void moveColumn(int from, int to) = 0;
	virtual void removeColumn(TableColumn* column) = 0;
	virtual void removeColumns() = 0;
};

// Keeps the columns in a vector and holds a reference to each, so a column stays alive while it is
// listed.
class DefaultTableColumnModel : public TableColumnModel {
public:
	std::string getClassName() const override { return "DefaultTableColumnModel"; }
	TableColumn* getColumn(int index) const override;
	int getColumnCount() const override { return static_cast<int>(columns_.size()); }
	int getColumnIndex(const OVKObject* column) const override;
	void addColumn(TableColumn* column) override;
	// Refers to the live list: adding, moving or removing a column invalidates iterators into it.
	const std::vector<Reference<TableColumn>>& getColumns() const override { return columns_; }
	// Nothing unless both positions are within the list.
	void moveColumn(int from, int to) override;
	void removeColumn(TableColumn* column) override;
	// Sends one event for the whole range, from 0 to the old count minus 1; for an already empty
	// list that is 0 to -1.
	void removeColumns() override;

private:
	// Builds the event and calls the chosen support method on this object. The call through the
	// member pointer is still virtual, so an overridden fireColumnAdded is reached.
	void fire(void (TableColumnModelListenerSupport::*what)(TableColumnModelEvent*), int from, int to);
	std::vector<Reference<TableColumn>> columns_;
};

} // namespace ovk
