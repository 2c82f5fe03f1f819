/*
 * Builds a table's cells as child components from its models and renderers, and rebuilds them
 * lazily. Setters and model events only mark the table invalid; validate then runs doRender, which
 * rebuilds everything, rebuilds the body alone or replaces single rows. Children lie row after row
 * in column order, and getCellIndex relies on that layout, so the code that adds cells must keep
 * it. Selection takes a separate path: input changes the selection model and fires a property
 * event without touching the cells.
 */
#include "webtoolkit/core/table.h"

#include "webtoolkit/core/label.h"

#include <algorithm>

namespace ovk {

Component* DefaultTableCellRenderer::getComponent(Table*, OVKObject* value, int, int) const
{
	// The null is turned into an empty SimpleLabel by makeCell and addTableHeader, so the cell
	// still takes up its place.
	if (!value)
		return nullptr;
	auto* label = new SimpleLabel();
	label->setStringProperty(prop::TEXT, value->toString());
	return label;
}

Component* DisabledTableCellRenderer::getComponent(Table*, OVKObject* value, int, int) const
{
	// Unlike the default renderer, this makes a label for a null value too, so that an empty cell
	// of a disabled row still carries the style name.
	auto* label = new Label(value ? value->toString() : std::string());
	label->setStyleName("DisabledRowElement");
	return label;
}

TableCellRenderer* Table::getDefaultTableCellRenderer()
{
	// The static reference keeps the renderer alive for the whole run, so callers may use the bare
	// pointer.
	static const Reference<TableCellRenderer> kShared = new DefaultTableCellRenderer();
	return kShared.get();
}

TableCellRenderer* Table::getDisabledTableCellRenderer()
{
	static const Reference<TableCellRenderer> kShared = new DisabledTableCellRenderer();
	return kShared.get();
}

Table::Table(TableModel* model, TableColumnModel* columnModel, bool newModel)
{
	// Holds a newly made model until setModel has stored it.
	Reference<TableModel> heldModel = newModel ? new DefaultTableModel() : model;
	// The column model must be in place before setModel runs, which fills it with columns when
	// automatic creation is on. With a column model from the caller that flag stays off, and the
	// given columns are kept.
	if (!columnModel) {
		setColumnModel(Reference<TableColumnModel>(new DefaultTableColumnModel()).get());
		setAutoCreateColumnsFromModel(true);
	} else {
		setColumnModel(columnModel);
	}
	setSelectionModel(Reference<ListSelectionModel>(new DefaultListSelectionModel()).get());
	setModel(heldModel.get());
	suppressSelection_ = false;
}

void Table::setHeaderVisible(bool visible)
{
	// The flag shifts all body indices by one row, so the present children no longer match
	// getCellIndex until the next validate.
	invalidate();
	bool old = headerVisible_;
	headerVisible_ = visible;
	fireFlagChange(prop::HEADER_VISIBLE, old, visible);
}

void Table::setSelectBoxVisible(bool visible)
{
	invalidate();
	bool old = selectBoxVisible_;
	selectBoxVisible_ = visible;
	fireFlagChange(prop::SELECT_BOX_VISIBLE, old, visible);
}

void Table::setAutoCreateColumnsFromModel(bool on)
{
	bool old = autoCreateColumns_;
	autoCreateColumns_ = on;
	// Only the change from off to on builds columns; setting true again leaves the existing ones
	// alone.
	if (!old && on)
		createDefaultColumnsFromModel();
	fireFlagChange(prop::AUTO_CREATE_COLUMNS, old, on);
}

void Table::setModel(TableModel* model)
{
	if (!model)
		return;
	invalidate();
	// The returned reference keeps the old model alive until the event below has been delivered.
	Reference<TableModel> old = moveListener<TableModel, TableModelListener>(model_, model, this);
	if (autoCreateColumns_)
		createDefaultColumnsFromModel();
	firePropertyChange(prop::MODEL, old.get(), model);
}

void Table::setColumnModel(TableColumnModel* columnModel)
{
	if (!columnModel)
		return;
	invalidate();
	Reference<TableColumnModel> old = moveListener<TableColumnModel, TableColumnModelListener>(columnModel_,
		columnModel, this);
	firePropertyChange(prop::COLUMN_MODEL, old.get(), columnModel);
}

void Table::setSelectionModel(ListSelectionModel* selection)
{
	if (!selection)
		return;
	Reference<ListSelectionModel> old = moveListener<ListSelectionModel, ChangeListener>(selectionModel_, selection,
		this);
	firePropertyChange(prop::SELECTION_MODEL, old.get(), selection);
}

void Table::setDefaultRenderer(const std::string& className, TableCellRenderer* renderer)
{
	invalidate();
	if (renderer)
		defaultRenderers_[className] = renderer;
	else
		defaultRenderers_.erase(className);
	firePropertyChange(prop::DEFAULT_RENDERER, nullptr, nullptr);
}

TableCellRenderer* Table::getDefaultRenderer(const std::string& className) const
{
	auto it = defaultRenderers_.find(className);
	return it == defaultRenderers_.end() ? nullptr : it->second.get();
}

void Table::setDefaultHeaderRenderer(TableCellRenderer* renderer)
{
	invalidate();
	Reference<TableCellRenderer> old = defaultHeaderRenderer_;
	defaultHeaderRenderer_ = renderer;
	firePropertyChange(prop::DEFAULT_HEADER_RENDERER, old.get(), renderer);
}

void Table::columnRenders(std::vector<Reference<TableCellRenderer>>& out, TableCellRenderer* fallback) const
{
	// Adds one entry for each column, even a null one, so that the list can be indexed by column
	// position. The column's own renderer comes first, then the one registered for the model's
	// column class, then the fallback.
	for (const Reference<TableColumn>& column : columnModel_->getColumns()) {
		// A column's own renderer serves its disabled rows too.
		TableCellRenderer* renderer = column ? column->getCellRenderer() : nullptr;
		if (!renderer && column && model_)
			renderer = getDefaultRenderer(model_->getColumnClass(column->getModelIndex()));
		out.push_back(renderer ? renderer : fallback);
	}
}

void Table::getColumnRenders(std::vector<Reference<TableCellRenderer>>& out) const
{
	columnRenders(out, getDefaultTableCellRenderer());
}

void Table::getDisabledColumnRenders(std::vector<Reference<TableCellRenderer>>& out) const
{
	columnRenders(out, getDisabledTableCellRenderer());
}

int Table::getCellIndex(int column, int row) const
{
	int columns = columnModel_ ? columnModel_->getColumnCount() : 0;
	if (column < 0 || column >= columns || row < -1 || (row == -1 && !headerVisible_))
		return -1;
	// With three columns, column 2 of row 1 is child (1 + 1) * 3 + 2 = 8 under a header and 1 * 3
	// + 2 = 5 without one; header cell 2 is child 2. Rows have no upper check here, so the result
	// can lie past the last child.
	return (headerVisible_ ? row + 1 : row) * columns + column;
}

Component* Table::getCellComponent(int column, int row)
{
	if (!valid_)
		validate();
	return getComponent(getCellIndex(column, row));
}

void Table::validate()
{
	// Keeps the table alive should code called during the rebuild drop the last outside reference.
	auto self = keepAlive(this);
	// A model event during the rebuild clears valid again: one more pass.
	while (!valid_) {
		// Set before the rebuild, not after it, or an invalidate() from within would be lost. A
		// renderer that invalidates the table on every call would keep this loop running.
		valid_ = true;
		doRender();
	}
}

void Table::doRender()
{
	// isStructureChanged is true unless a subclass overrides it, so a plain table with a header is
	// always rebuilt in full. The steps below serve tables without a header and such subclasses.
	if (headerVisible_ && isStructureChanged()) {
		removeAll();
		addTableHeader();
		addTableBody();
		return;
	}
	std::vector<int> updated;
	if (model_)
		model_->getUpdatedRows(updated);
	if (updated.empty()) {
		removeBodyOnly();
		addTableBody();
	} else {
		replaceTableElement(updated);
	}
}

void Table::removeBodyOnly()
{
	if (!headerVisible_) {
		removeAll();
		return;
	}
	int header = columnModel_->getColumnCount();
	// Goes backwards so that a removal does not shift the children still to be removed: with three
	// columns and nine children, 8 down to 3 go and the header stays.
	for (int i = getComponentCount() - 1; i >= header; --i)
		remove(i);
}

void Table::addTableHeader()
{
	for (const Reference<TableColumn>& column : columnModel_->getColumns()) {
		if (!column)
			continue;
		int modelIndex = column->getModelIndex();
		Reference<OVKObject> value = column->getHeaderValue();
		if (!value)
			value = new OVKString(model_ ? model_->getColumnName(modelIndex) : std::string());
		TableCellRenderer* renderer = column->getHeaderRenderer();
		// Falls back from the column's header renderer to the table's, then to the shared default.
		// Row -1 in the call below marks a header cell.
		if (!renderer)
			renderer = defaultHeaderRenderer_ ? defaultHeaderRenderer_.get() : getDefaultTableCellRenderer();
		Reference<Component> cell = renderer->getComponent(this, value.get(), modelIndex, -1);
		if (!cell)
			cell = new SimpleLabel();
		add(cell.get());
	}
}

Reference<Component> Table::makeCell(int position, int row, const std::vector<Reference<TableCellRenderer>>& normal,
	const std::vector<Reference<TableCellRenderer>>& disabled)
{
	TableColumn* column = columnModel_->getColumn(position);
	// The position decides where the cell lies, the model index what it shows: a column at
	// position 0 with model index 2 displays model column 2 in the first place. A null column uses
	// its position for both.
	int modelIndex = column ? column->getModelIndex() : position;
	Reference<OVKObject> value = model_->getValueAt(modelIndex, row);
	const auto& renderers = model_->isRowDisabled(row) ? disabled : normal;
	Reference<Component> cell = renderers[static_cast<size_t>(position)]->getComponent(this, value.get(), modelIndex,
		row);
	return cell ? cell : Reference<Component>(new SimpleLabel());
}

int Table::bodyRenderers(std::vector<Reference<TableCellRenderer>>& normal,
	std::vector<Reference<TableCellRenderer>>& disabled) const
{
	getColumnRenders(normal);
	getDisabledColumnRenders(disabled);
	// Callers loop up to this number, which keeps makeCell from indexing past the end of the
	// renderer lists.
	return std::min(columnModel_->getColumnCount(), static_cast<int>(normal.size()));
}

void Table::addTableBody()
{
	if (!model_)
		return;
	std::vector<Reference<TableCellRenderer>> normal, disabled;
	int columns = bodyRenderers(normal, disabled);
	// Rows outside and columns inside give the order that getCellIndex computes.
	for (int row = 0, rows = model_->getRowCount(); row < rows; ++row)
		for (int j = 0; j < columns; ++j)
			add(makeCell(j, row, normal, disabled).get());
}

void Table::replaceTableElement(const std::vector<int>& rows)
{
	if (!model_)
		return;
	std::vector<Reference<TableCellRenderer>> normal, disabled;
	int columns = bodyRenderers(normal, disabled);
	for (int row : rows)
		for (int j = 0; j < columns; ++j) {
			int index = getCellIndex(j, row);
			// Passes over rows that have no children yet: with three columns, no header and six
			// children, row 2 would start at index 6.
			if (index >= 0 && index < getComponentCount())
				replaceChild(makeCell(j, row, normal, disabled).get(), index);
		}
}

void Table::createDefaultColumnsFromModel()
{
	if (!model_)
		return;
	// Does nothing in Table itself; it tells a subclass that tracks structure changes that the
	// header must be rebuilt too.
	setStructureChanged(true);
	// Drops the old column objects along with any renderers and header values set on them; the new
	// ones carry only a model index.
	columnModel_->removeColumns();
	for (int i = 0, n = model_->getColumnCount(); i < n; ++i)
		columnModel_->addColumn(Reference<TableColumn>(new TableColumn(i)).get());
}

void Table::refreshColumns()
{
	createDefaultColumnsFromModel();
	if (defaultHeaderRenderer_)
		defaultHeaderRenderer_->refresh();
}

void Table::tableChanged(TableModelEvent* event)
{
	invalidate();
	// A missing event counts as a change of structure. Other events leave the columns alone and
	// only cause new cells at the next validate.
	if ((!event || event->getType() == TableModelEvent::STRUCTURE_CHANGED) && autoCreateColumns_)
		refreshColumns();
}

void Table::stateChanged(ChangeEvent*)
{
	if (!suppressSelection_)
		firePropertyChange(prop::SELECTION, nullptr, nullptr);
}

void Table::updateSelection(OVKIntVector* indices, bool select)
{
	if (!selectionModel_ || !indices)
		return;
	// Holds the vector until the final event is out, as listeners called on the way might release
	// it.
	Reference<OVKIntVector> held = keepAlive(indices);
	// Mutes stateChanged during the loop, so a batch fires one SELECTION event from here instead
	// of one for each index.
	suppressSelection_ = true;
	for (int index : indices->values())
		selectionModel_->setSelectedIndex(index, select);
	suppressSelection_ = false;
	// Indices travel as the new value when selected and as the old value when deselected:
	// selecting 1 and 4 fires (null, {1, 4}), deselecting them ({1, 4}, null).
	firePropertyChange(prop::SELECTION, select ? nullptr : indices, select ? indices : nullptr);
}

void Table::processInput(int index, OVKObject* value)
{
	// A listener may let go of the table while the input is being handled.
	auto self = keepAlive(this);
	switch (index) {
	case prop::SELECTION:
		// A missing value, or one that is no int vector, arrives as null and is ignored.
		updateSelection(value ? value->asIntVector() : nullptr, true);
		break;
	case prop::UNSELECTION:
		updateSelection(value ? value->asIntVector() : nullptr, false);
		break;
	case prop::ACTION:
		fireActionEvent(this, value ? value->toString() : std::string());
		break;
	default:
		break;
	}
}

}  // namespace ovk
