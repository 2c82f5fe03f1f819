/*
 * Each change to rows, cells or columns here is made on a plain vector. The methods that announce
 * a change alter the vector first and fire last, so a listener that reads the model back already
 * sees the new state. Row and cell events go through fireEvent, column events through the column
 * model's fire; both build one event and hold it while the listeners run. Indices are checked
 * before a vector is touched, and a bad one makes the call a no-op or yields null or -1.
 */
#include "webtoolkit/core/table_models.h"

#include <algorithm>

namespace ovk {

void TableModel::getVisibleRowIndices(std::vector<int>& rows) const
{
	rows.clear();
	// An empty table has a last row of -1, so the loop does not run. Both bounds are virtual: a
	// model that overrides them to 20 and 29 yields exactly those ten rows.
	for (int row = getFirstVisibleRow(), last = getLastVisibleRow(); row <= last; ++row)
		rows.push_back(row);
}

std::string AbstractTableModel::getColumnName(int column) const
{
	if (column < 0)
		return std::string();
	std::string letters;
	for (;;) {
		letters += static_cast<char>('A' + column % 26);
		if (column / 26 == 0)
			return letters;
		// The - 1 is there because these digits have no zero. Column 27 first gives 'B' (27 % 26 =
		// 1), then 27 / 26 - 1 = 0 gives 'A', hence BA.
		column = column / 26 - 1;
	}
}

void AbstractTableModel::fireEvent(int column, int first, int last, int type)
{
	Reference<TableModelEvent> event = new TableModelEvent(this, column, first, last, type);
	fireTableChanged(event.get());
}

DefaultTableModel::DefaultTableModel(int columns, int rows)
{
	setRowCount(rows);
	setColumnCount(columns);
}

std::string DefaultTableModel::getColumnName(int column) const
{
	// An empty stored name counts as unset and falls through to the generated letters.
	if (column >= 0 && column < getColumnCount() && !columnNames_[static_cast<size_t>(column)].empty())
		return columnNames_[static_cast<size_t>(column)];
	return AbstractTableModel::getColumnName(column);
}

OVKObject* DefaultTableModel::getValueAt(int column, int row) const
{
	if (row < 0 || row >= getRowCount() || column < 0 || column >= getColumnCount())
		return nullptr;
	const std::vector<std::string>& cells = rows_[static_cast<size_t>(row)];
	// A row shorter than the column count has no cell here, which reads as null, not as an empty
	// string.
	return static_cast<size_t>(column) < cells.size() ? new OVKString(cells[static_cast<size_t>(column)]) : nullptr;
}

void DefaultTableModel::setRowCount(int n)
{
	if (n < 0)
		return;
	// New rows start without cells; setValueAt fills them out on the first write.
	rows_.resize(static_cast<size_t>(n));
	fireTableDataChanged();
}

void DefaultTableModel::setColumnCount(int n)
{
	if (n < 0)
		return;
	columnNames_.resize(static_cast<size_t>(n));
	fireTableStructureChanged();
}

void DefaultTableModel::setColumnName(int index, const std::string& name)
{
	if (index >= 0 && index < getColumnCount())
		columnNames_[static_cast<size_t>(index)] = name;
}

void DefaultTableModel::insertRow(int index, const std::vector<std::string>& values)
{
	if (index < 0)
		return;
	if (index > getRowCount())
		rows_.resize(static_cast<size_t>(index));
	// Values beyond the column count are dropped, so the columns must be set up before rows are
	// added.
	std::vector<std::string> row(values.begin(),
		values.begin() + static_cast<long>(std::min(values.size(), columnNames_.size())));
	rows_.insert(rows_.begin() + index, std::move(row));
	fireTableRowsInserted(index, index);
}

void DefaultTableModel::deleteRow(int index)
{
	if (index < 0 || index >= getRowCount())
		return;
	rows_.erase(rows_.begin() + index);
	fireTableRowsDeleted(index, index);
}

void DefaultTableModel::setValueAt(const std::string& value, int column, int row)
{
	if (row < 0 || row >= getRowCount() || column < 0 || column >= getColumnCount())
		return;
	std::vector<std::string>& cells = rows_[static_cast<size_t>(row)];
	// The column is already known to be below the column count, so this resize can only lengthen
	// the row.
	if (static_cast<size_t>(column) >= cells.size())
		cells.resize(columnNames_.size());
	cells[static_cast<size_t>(column)] = value;
	fireTableCellUpdated(column, row);
}

TableColumn::TableColumn(int modelIndex, Extent* width, TableCellRenderer* cellRenderer, TableCellRenderer* headerRenderer)
	: modelIndex_(modelIndex), cellRenderer_(cellRenderer), headerRenderer_(headerRenderer), width_(width)
{
}

TableColumn* DefaultTableColumnModel::getColumn(int index) const
{
	return index >= 0 && index < getColumnCount() ? columns_[static_cast<size_t>(index)].get() : nullptr;
}

int DefaultTableColumnModel::getColumnIndex(const OVKObject* column) const
{
	for (size_t i = 0; column && i < columns_.size(); ++i)
		if (columns_[i].get() == column)
			return static_cast<int>(i);
	return -1;
}

void DefaultTableColumnModel::fire(void (TableColumnModelListenerSupport::*what)(TableColumnModelEvent*), int from,
	int to)
{
	Reference<TableColumnModelEvent> event = new TableColumnModelEvent(this, from, to);
	(this->*what)(event.get());
}

void DefaultTableColumnModel::addColumn(TableColumn* column)
{
	columns_.push_back(column);
	fire(&TableColumnModelListenerSupport::fireColumnAdded, -1, getColumnCount() - 1);
}

void DefaultTableColumnModel::moveColumn(int from, int to)
{
	if (from < 0 || to < 0 || from >= getColumnCount() || to >= getColumnCount())
		return;
	Reference<TableColumn> moved = columns_[static_cast<size_t>(from)];
	columns_.erase(columns_.begin() + from);
	// The target is the position after removal: moving 0 to 2 in A B C leaves B C, then inserts at
	// 2 for B C A.
	columns_.insert(columns_.begin() + to, moved);
	fire(&TableColumnModelListenerSupport::fireColumnMoved, from, to);
}

void DefaultTableColumnModel::removeColumn(TableColumn* column)
{
	int index = getColumnIndex(column);
	if (index < 0)
		return;
	// Keeps the column alive until the listeners have run, even if the list held the last
	// reference.
	Reference<TableColumn> held = columns_[static_cast<size_t>(index)];
	columns_.erase(columns_.begin() + index);
	fire(&TableColumnModelListenerSupport::fireColumnRemoved, index, -1);
}

void DefaultTableColumnModel::removeColumns()
{
	// Swapping empties the list before the event fires, while the old columns live on until this
	// method returns.
	std::vector<Reference<TableColumn>> dropped;
	dropped.swap(columns_);
	fire(&TableColumnModelListenerSupport::fireColumnRemoved, 0, static_cast<int>(dropped.size()) - 1);
}

} // namespace ovk
