/*
 * Keeps the items of a list and the set of selected indices, and tells listeners of changes in
 * both. The two are independent: removing items leaves the selected indices in place. The list is
 * changed first and the event fired afterwards, so a listener sees the new state. Selection
 * changes go through fireValueChanged, which reports at once or leaves a pending mark.
 */
#include "webtoolkit/core/list_models.h"

#include "webtoolkit/core/debug_out.h"

namespace ovk {

Reference<OVKObject> DefaultListModel::get(int index) const
{
	return index >= 0 && index < size() ? items_[static_cast<size_t>(index)] : nullptr;
}

void DefaultListModel::fireInterval(bool added, int first, int last)
{
	Reference<ListDataEvent> event = new ListDataEvent(this, first, last);
	if (added)
		fireIntervalAdded(event.get());
	else
		fireIntervalRemoved(event.get());
}

void DefaultListModel::add(int index, OVKObject* item)
{
	if (!item)
		return;
	// In a list of 3, both -1 and 7 become 3, and the event carries that real position.
	if (index < 0 || index >= size())
		index = size();
	items_.insert(items_.begin() + index, item);
	fireInterval(true, index, index);
}

void DefaultListModel::remove(int index)
{
	if (index < 0 || index >= size())
		return;
	// Keeps the item alive until listeners have heard of its removal.
	Reference<OVKObject> held = items_[static_cast<size_t>(index)];
	items_.erase(items_.begin() + index);
	fireInterval(false, index, index);
}

void DefaultListModel::removeAll()
{
	if (items_.empty())
		return;
	std::vector<Reference<OVKObject>> dropped;
	// The list is already empty when listeners run; the items are released on return.
	dropped.swap(items_);
	fireInterval(false, 0, static_cast<int>(dropped.size()) - 1);
}

int DefaultListModel::indexOf(const OVKObject* item) const
{
	for (size_t i = 0; item && i < items_.size(); ++i)
		if (items_[i] == item)
			return static_cast<int>(i);
	return -1;
}

int DefaultListModel::indexOfIntId(int id) const
{
	// OVKObject answers 0 by default, so id 0 also finds an item with no number of its own.
	for (size_t i = 0; i < items_.size(); ++i)
		if (items_[i] && items_[i]->intValue() == id)
			return static_cast<int>(i);
	return -1;
}

void AbstractListSelectionModel::filterSelectedIndices(const std::vector<int>& in, std::vector<int>& out) const
{
	// Cleared before in is read, so in and out must be different vectors.
	out.clear();
	for (int index : in)
		if (isSelectedIndex(index))
			out.push_back(index);
}

void AbstractListSelectionModel::setSelectedIndex(int index, bool selected)
{
	// Negative indices must stop here, before a conversion to unsigned. An unchanged state fires
	// nothing.
	if (index < 0 || isSelectedIndex(index) == selected)
		return;
	if (!selected) {
		privateClear(index);
	} else {
		// With 2 selected in single mode, setting 5 first clears 2, with its own report, then sets
		// 5.
		int lowest = getMinSelectedIndex();
		if (mode_ == SINGLE_SELECTION && lowest >= 0)
			setSelectedIndex(lowest, false);
		privateSet(index);
	}
	fireValueChanged();
}

void AbstractListSelectionModel::setSelectionMode(int mode)
{
	if (mode != MULTIPLE_SELECTION && mode_ == MULTIPLE_SELECTION && !isSelectionEmpty()) {
		// Read before clearing: of 2, 5 and 7, index 2 stays.
		int lowest = getMinSelectedIndex();
		clearSelection();
		// Still in the old mode: only the one index is set.
		privateSet(lowest);
	}
	mode_ = mode;
	fireValueChanged();
}

void AbstractListSelectionModel::fireValueChanged()
{
	changePending_ = true;
	if (hasChangeListeners() && !inTransaction_) {
		// Reset before the call, so a change left pending by a listener is not wiped out
		// afterwards.
		changePending_ = false;
		fireStateChanged(this);
	}
}

void AbstractListSelectionModel::startTransaction()
{
	debugOut("AbstractListSelectionModel::startTransaction()");
	// A change made while nobody listened is reported apart from the new transaction. Transactions
	// do not nest: the first commit ends them.
	if (changePending_ && !inTransaction_) {
		debugOut("changes made prior to transaction start, report it");
		fireValueChanged();
	}
	inTransaction_ = true;
}

void AbstractListSelectionModel::commitTransaction()
{
	debugOut("AbstractListSelectionModel::commitTransaction()");
	// Must come first, or fireValueChanged would keep the change pending.
	inTransaction_ = false;
	if (changePending_)
		fireValueChanged();
}

void DefaultListSelectionModel::clearSelection()
{
	bits_.reset();
	fireValueChanged();
}

void DefaultListSelectionModel::privateSet(int index)
{
	if (index >= 0)
		bits_.setBit(static_cast<unsigned>(index), true);
}

void DefaultListSelectionModel::privateClear(int index)
{
	if (index >= 0)
		bits_.setBit(static_cast<unsigned>(index), false);
}

Reference<OVKObject> DefaultListCellRenderer::renderItem(AbstractListComponent*, OVKObject* value, int) const
{
	if (!value)
		return nullptr;
	if (!value->toString().empty())
		return value;
	return new OVKString("");
}

} // namespace ovk
