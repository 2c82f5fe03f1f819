// The table component: a grid of cells made from a table model's values by
// cell renderers, kept as one flat list of child components row after row
// (header cells first when the header shows), rebuilt whenever a model says
// something changed.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/list_models.h"
#include "webtoolkit/core/table_models.h"

#include <map>

namespace ovk {

// A SimpleLabel with the value's text; null for a null value.
class DefaultTableCellRenderer : public TableCellRenderer {
public:
	std::string getClassName() const override { return "DefaultTableCellRenderer"; }
	Component* getComponent(Table* table, OVKObject* value, int column, int row) const override;
};

// A Label with the value's text and the style name "DisabledRowElement".
class DisabledTableCellRenderer : public TableCellRenderer {
public:
	std::string getClassName() const override { return "DisabledTableCellRenderer"; }
	Component* getComponent(Table* table, OVKObject* value, int column, int row) const override;
};

class Table : public BoxedComponent<Component>,
			  public ActionListenerSupport,
			  public ChangeListener,
			  public TableModelListener,
			  public TableColumnModelListener {
public:
	Table() : Table(nullptr, nullptr, true) {}
	explicit Table(TableModel* model, TableColumnModel* columnModel = nullptr) : Table(model, columnModel, false) {}
	ComponentKind kind() const override { return ComponentKind::Table; }
	bool isTable() const override { return true; }
	void dispose() override { disposed_ = true; }
	void processInput(int index, OVKObject* value) override;
	void validate() override;
	// True: every render of the header rebuilds all cells.
	virtual bool isStructureChanged() const { return true; }
	virtual void setStructureChanged(bool) {}

	void stateChanged(ChangeEvent* event) override;
	void tableChanged(TableModelEvent* event) override;
	void columnAdded(TableColumnModelEvent*) override { invalidate(); }
	void columnMoved(TableColumnModelEvent*) override { invalidate(); }
	void columnRemoved(TableColumnModelEvent*) override { invalidate(); }

	static TableCellRenderer* getDefaultTableCellRenderer();
	static TableCellRenderer* getDisabledTableCellRenderer();

	void setHeaderVisible(bool visible);
	bool isHeaderVisible() const { return headerVisible_; }
	void setSelectBoxVisible(bool visible);
	bool isSelectBoxVisible() const { return selectBoxVisible_; }
	void setAutoCreateColumnsFromModel(bool on);
	bool isAutoCreateColumnsFromModel() const { return autoCreateColumns_; }
	// Read and cleared by the renderer: the next render is a full one.
	bool isDisposed() const { return disposed_; }
	void clearDisposed() { disposed_ = false; }

	// Null models are ignored.
	void setModel(TableModel* model);
	TableModel* getModel() const { return model_.get(); }
	void setColumnModel(TableColumnModel* columnModel);
	TableColumnModel* getColumnModel() const { return columnModel_.get(); }
	void setSelectionModel(ListSelectionModel* selection);
	ListSelectionModel* getSelectionModel() const { return selectionModel_.get(); }

	void setDefaultRenderer(const std::string& className, TableCellRenderer* renderer);
	TableCellRenderer* getDefaultRenderer(const std::string& className) const;
	void setDefaultHeaderRenderer(TableCellRenderer* renderer);
	TableCellRenderer* getDefaultHeaderRenderer() const { return defaultHeaderRenderer_.get(); }
	void getColumnRenders(std::vector<Reference<TableCellRenderer>>& out) const;
	void getDisabledColumnRenders(std::vector<Reference<TableCellRenderer>>& out) const;

	// The child index of a cell; row -1 is the header. -1 when there is none.
	int getCellIndex(int column, int row) const;
	Component* getCellComponent(int column, int row);
	void invalidate() { valid_ = false; }
	bool isValid() const { return valid_; }
	void createDefaultColumnsFromModel();
	void refreshColumns();

	void setSelectionBackground(Color* c) { setProperty(prop::SELECTION_BACKGROUND, c); }
	Color* getSelectionBackground() const { return getPropertyAs<Color>(prop::SELECTION_BACKGROUND); }
	void setSelectionForeground(Color* c) { setProperty(prop::SELECTION_FOREGROUND, c); }
	Color* getSelectionForeground() const { return getPropertyAs<Color>(prop::SELECTION_FOREGROUND); }
	void setRolloverEnabled(bool b) { setBoolProperty(prop::ROLLOVER_ENABLED, b); }
	bool isRolloverEnabled() const { return getBoolProperty(prop::ROLLOVER_ENABLED, false); }
	void setScrollable(bool b) { setBoolProperty(prop::SCROLLABLE, b); }
	bool isScrollable() const { return getBoolProperty(prop::SCROLLABLE, false); }
	void setSelectionEnabled(bool b) { setBoolProperty(prop::SELECTION_ENABLED, b); }
	bool isSelectionEnabled() const { return getBoolProperty(prop::SELECTION_ENABLED, false); }

private:
	Table(TableModel* model, TableColumnModel* columnModel, bool newModel);
	void doRender();
	void removeBodyOnly();
	void addTableHeader();
	void addTableBody();
	void columnRenders(std::vector<Reference<TableCellRenderer>>& out, TableCellRenderer* fallback) const;
	// Both renderer lists; the number of columns they serve.
	int bodyRenderers(std::vector<Reference<TableCellRenderer>>& normal,
		std::vector<Reference<TableCellRenderer>>& disabled) const;
	void replaceTableElement(const std::vector<int>& rows);
	// The component of one body cell, never null.
	Reference<Component> makeCell(int position, int row, const std::vector<Reference<TableCellRenderer>>& normal,
		const std::vector<Reference<TableCellRenderer>>& disabled);
	void updateSelection(OVKIntVector* indices, bool select);

	bool headerVisible_ = false;
	bool selectBoxVisible_ = false;
	bool valid_ = false;
	bool disposed_ = false;
	bool autoCreateColumns_ = false;
	bool suppressSelection_ = false;
	Reference<TableModel> model_;
	Reference<TableColumnModel> columnModel_;
	Reference<ListSelectionModel> selectionModel_;
	std::map<std::string, Reference<TableCellRenderer>> defaultRenderers_;
	Reference<TableCellRenderer> defaultHeaderRenderer_;
};

}  // namespace ovk
