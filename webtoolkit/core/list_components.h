// ListBox (several visible rows, maybe several selected) and SelectField (a
// drop-down with one selected item), over exchangeable list, selection and
// renderer parts whose changes they report as property changes.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/list_models.h"

namespace ovk {

class ListBox;

class AbstractListComponent : public BoxedComponent<Component>,
							  public ActionListenerSupport,
							  public ChangeListener,
							  public ListDataListener {
public:
	// Null parts are replaced by new default ones.
	explicit AbstractListComponent(ListModel* model = nullptr, ListSelectionModel* selection = nullptr);
	ComponentKind kind() const override { return ComponentKind::AbstractListComponent; }
	virtual ListBox* asListBox() { return nullptr; }
	void processInput(int index, OVKObject* value) override;
	void stateChanged(ChangeEvent* event) override;
	void contentsChanged(ListDataEvent* event) override;
	void intervalAdded(ListDataEvent* event) override;
	void intervalRemoved(ListDataEvent* event) override;

	static ListCellRenderer* getDefaultListCellRenderer();
	void setCellRenderer(ListCellRenderer* renderer);
	ListCellRenderer* getCellRenderer() const { return renderer_.get(); }
	void setModel(ListModel* model);
	ListModel* getModel() const { return model_.get(); }
	void setSelectionModel(ListSelectionModel* selection);
	ListSelectionModel* getSelectionModel() const { return selection_.get(); }
	int getItemCount() const { return model_ ? model_->size() : 0; }
	Reference<OVKObject> getSelectedItem() const;

	void setRolloverEnabled(bool b) { setBoolProperty(prop::ROLLOVER_ENABLED, b); }
	bool isRolloverEnabled() const { return getBoolProperty(prop::ROLLOVER_ENABLED, false); }
	void setToolTip(const std::string& t) { setStringProperty(prop::TOOL_TIP_TEXT, t); }
	std::string getToolTip() const { return getStringProperty(prop::TOOL_TIP_TEXT); }

private:
	Reference<ListModel> model_;
	Reference<ListSelectionModel> selection_;
	Reference<ListCellRenderer> renderer_;
};

class ListBox : public AbstractListComponent {
public:
	using AbstractListComponent::AbstractListComponent;
	ComponentKind kind() const override { return ComponentKind::ListBox; }
	ListBox* asListBox() override { return this; }
	void setSelectionMode(int mode);
	void setSelectedIndex(int index);
	void setSelectedIndex(int index, bool selected);
	void setSelectedIndices(const std::vector<int>& indices);
	// Selected indices below the model's size, ascending.
	void getSelectedIndices(std::vector<int>& out) const;
	void getSelectedValues(std::vector<Reference<OVKObject>>& out) const;
	Reference<OVKObject> getSelectedValue() const { return getSelectedItem(); }
};

class SelectField : public AbstractListComponent {
public:
	using AbstractListComponent::AbstractListComponent;
	ComponentKind kind() const override { return ComponentKind::SelectField; }
	int getSelectedIndex() const;
	// -1 clears the selection.
	void setSelectedIndex(int index);
	// Selects the item that is this very object; its index, or -1.
	int setSelectedObj(OVKObject* item);
};

}  // namespace ovk
