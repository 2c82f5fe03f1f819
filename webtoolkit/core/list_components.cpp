/*
 * Ties an item list, a selection and a renderer to a component that reports their changes as
 * property changes. Browser input enters through processInput, which fires an action or rewrites
 * the selection model; that model answers through stateChanged, and the list model through the
 * three list data methods. ListBox and SelectField keep no state of their own but read and write
 * these models, so two components given one selection model share the selection.
 */
#include "webtoolkit/core/list_components.h"

#include <algorithm>

namespace ovk {

AbstractListComponent::AbstractListComponent(ListModel* model, ListSelectionModel* selection)
	: renderer_(getDefaultListCellRenderer())
{
	// Held for the whole constructor, so a new object with count 0 has an owner before the setters
	// run.
	Reference<ListModel> heldModel = model ? model : new DefaultListModel();
	Reference<ListSelectionModel> heldSelection = selection ? selection : new DefaultListSelectionModel();
	setSelectionModel(heldSelection.get());
	setModel(heldModel.get());
}

ListCellRenderer* AbstractListComponent::getDefaultListCellRenderer()
{
	static const Reference<ListCellRenderer> kShared = new DefaultListCellRenderer();
	return kShared.get();
}

void AbstractListComponent::setCellRenderer(ListCellRenderer* renderer)
{
	if (!renderer)
		return;
	// Keeps the old renderer alive for the report, as renderer_ may have been its last owner.
	Reference<ListCellRenderer> old = renderer_;
	renderer_ = renderer;
	firePropertyChange(prop::LIST_CELL_RENDERER, old.get(), renderer);
}

void AbstractListComponent::setModel(ListModel* model)
{
	if (!model)
		return;
	// Setting the model already held removes the listener and adds it again, so it stays
	// registered once.
	Reference<ListModel> old = moveListener<ListModel, ListDataListener>(model_, model, this);
	firePropertyChange(prop::LIST_MODEL, old.get(), model);
}

void AbstractListComponent::setSelectionModel(ListSelectionModel* selection)
{
	if (!selection)
		return;
	Reference<ListSelectionModel> old = moveListener<ListSelectionModel, ChangeListener>(selection_, selection, this);
	firePropertyChange(prop::SELECTION_MODEL, old.get(), selection);
}

Reference<OVKObject> AbstractListComponent::getSelectedItem() const
{
	if (!model_ || !selection_)
		return nullptr;
	return model_->get(selection_->getMinSelectedIndex());
}

void AbstractListComponent::processInput(int index, OVKObject* value)
{
	auto self = keepAlive(this);
	if (index == prop::ACTION) {
		fireActionEvent(this);
		return;
	}
	OVKIntVector* indices = value ? value->asIntVector() : nullptr;
	if (index != prop::SELECTION || !indices || !selection_)
		return;
	// A listener may exchange the selection model meanwhile; the commit must reach the one whose
	// transaction was opened.
	Reference<ListSelectionModel> selection = selection_;
	Reference<OVKObject> heldValue = value;
	// One transaction, so listeners hear of the whole new selection once.
	selection->startTransaction();
	selection->clearSelection();
	// In single mode an index replaces the one before, so {3, 1} ends with 1; in multiple mode
	// both stay.
	for (int i : indices->values())
		selection->setSelectedIndex(i, true);
	selection->commitTransaction();
}

void AbstractListComponent::stateChanged(ChangeEvent*)
{
	firePropertyChange(prop::SELECTION, nullptr, nullptr);
}

void AbstractListComponent::contentsChanged(ListDataEvent*)
{
	firePropertyChange(prop::LIST_DATA, nullptr, nullptr);
}

void AbstractListComponent::intervalAdded(ListDataEvent*)
{
	firePropertyChange(prop::LIST_DATA, nullptr, nullptr);
}

void AbstractListComponent::intervalRemoved(ListDataEvent*)
{
	firePropertyChange(prop::LIST_DATA, nullptr, nullptr);
}

void ListBox::setSelectionMode(int mode)
{
	getSelectionModel()->setSelectionMode(mode);
}

void ListBox::setSelectedIndex(int index)
{
	getSelectionModel()->clearSelection();
	// A negative index is ignored here, which leaves nothing selected.
	getSelectionModel()->setSelectedIndex(index, true);
}

void ListBox::setSelectedIndex(int index, bool selected)
{
	getSelectionModel()->setSelectedIndex(index, selected);
}

void ListBox::setSelectedIndices(const std::vector<int>& indices)
{
	getSelectionModel()->clearSelection();
	for (int i : indices)
		getSelectionModel()->setSelectedIndex(i, true);
}

void ListBox::getSelectedIndices(std::vector<int>& out) const
{
	out.clear();
	const ListSelectionModel* selection = getSelectionModel();
	if (selection->isSelectionEmpty())
		return;
	// Removing items does not shrink the selection, so indices past the end are cut off: with 1, 4
	// and 9 selected and 5 items, last is min(9, 4) = 4 and the result is 1, 4.
	int last = std::min(selection->getMaxSelectedIndex(), getItemCount() - 1);
	for (int i = selection->getMinSelectedIndex(); i <= last; ++i)
		if (selection->isSelectedIndex(i))
			out.push_back(i);
}

void ListBox::getSelectedValues(std::vector<Reference<OVKObject>>& out) const
{
	std::vector<int> indices;
	getSelectedIndices(indices);
	out.clear();
	for (int i : indices)
		out.push_back(getModel()->get(i));
}

int SelectField::getSelectedIndex() const
{
	return getSelectionModel()->getMinSelectedIndex();
}

void SelectField::setSelectedIndex(int index)
{
	// Setting does not clear first: it relies on single mode, where the selection model drops the
	// earlier index.
	if (index == -1)
		getSelectionModel()->clearSelection();
	else
		getSelectionModel()->setSelectedIndex(index, true);
}

int SelectField::setSelectedObj(OVKObject* item)
{
	auto* list = dynamic_cast<DefaultListModel*>(getModel());
	int index = -1;
	if (list) {
		index = list->indexOf(item);
	} else {
		for (int i = 0; i < getItemCount() && index < 0; ++i)
			if (getModel()->get(i) == item)
				index = i;
	}
	// An item that is not found leaves the selection as it was.
	if (index >= 0)
		setSelectedIndex(index);
	return index;
}

} // namespace ovk
