// The models behind list boxes, select fields and tables: the items of a
// list, the selected indices (with transactions that report a change once),
// and the renderer that turns an item into what is shown.
#pragma once

#include "webtoolkit/core/bitset.h"
#include "webtoolkit/core/listeners.h"

namespace ovk {

class ListModel : public OVKObject, public ListDataListenerSupport {
public:
	std::string getClassName() const override { return "ListModel"; }
	// A new reference to the item, or null outside the list.
	virtual Reference<OVKObject> get(int index) const = 0;
	virtual int size() const = 0;
};

class DefaultListModel : public ListModel {
public:
	std::string getClassName() const override { return "DefaultListModel"; }
	Reference<OVKObject> get(int index) const override;
	int size() const override { return static_cast<int>(items_.size()); }
	void add(OVKObject* item) { add(-1, item); }
	// An index outside the list appends.
	void add(int index, OVKObject* item);
	void remove(int index);
	void remove(OVKObject* item) { remove(indexOf(item)); }
	void removeAll();
	// By identity.
	int indexOf(const OVKObject* item) const;
	// The first item whose integer value is the number.
	int indexOfIntId(int id) const;

private:
	void fireInterval(bool added, int first, int last);
	std::vector<Reference<OVKObject>> items_;
};

class ListSelectionModel : public OVKObject, public ChangeListenerSupport {
public:
	enum Mode { SINGLE_SELECTION = 0, MULTIPLE_SELECTION = 2 };
	std::string getClassName() const override { return "ListSelectionModel"; }
	virtual int getMaxSelectedIndex() const = 0;
	virtual int getMinSelectedIndex() const = 0;
	virtual int getSelectionMode() const = 0;
	virtual bool isSelectedIndex(int index) const = 0;
	virtual bool isSelectionEmpty() const = 0;
	virtual void clearSelection() = 0;
	virtual void filterSelectedIndices(const std::vector<int>& in, std::vector<int>& out) const = 0;
	virtual void setSelectedIndex(int index, bool selected) = 0;
	virtual void setSelectionMode(int mode) = 0;
	virtual void startTransaction() = 0;
	virtual void commitTransaction() = 0;
};

class AbstractListSelectionModel : public ListSelectionModel {
public:
	std::string getClassName() const override { return "AbstractListSelectionModel"; }
	int getSelectionMode() const override { return mode_; }
	void filterSelectedIndices(const std::vector<int>& in, std::vector<int>& out) const override;
	void setSelectedIndex(int index, bool selected) override;
	void setSelectionMode(int mode) override;
	void startTransaction() override;
	void commitTransaction() override;
	virtual void privateSet(int index) = 0;
	virtual void privateClear(int index) = 0;

protected:
	// Reports the change now, or at the end of the open transaction, or to
	// the first listener that comes.
	void fireValueChanged();

private:
	int mode_ = SINGLE_SELECTION;
	bool inTransaction_ = false;
	bool changePending_ = false;
};

class DefaultListSelectionModel : public AbstractListSelectionModel {
public:
	std::string getClassName() const override { return "DefaultListSelectionModel"; }
	int getMaxSelectedIndex() const override { return bits_.getMaxIndex(); }
	int getMinSelectedIndex() const override { return bits_.getMinIndex(); }
	bool isSelectedIndex(int index) const override { return bits_.isSet(static_cast<unsigned>(index)); }
	bool isSelectionEmpty() const override { return bits_.isEmpty(); }
	void clearSelection() override;
	void privateSet(int index) override;
	void privateClear(int index) override;

private:
	BitSet bits_;
};

class AbstractListComponent;

class ListCellRenderer : public OVKObject {
public:
	std::string getClassName() const override { return "ListCellRenderer"; }
	// What is shown for an item.
	virtual Reference<OVKObject> renderItem(AbstractListComponent* list, OVKObject* value, int index) const = 0;
};

class DefaultListCellRenderer : public ListCellRenderer {
public:
	std::string getClassName() const override { return "DefaultListCellRenderer"; }
	// The item itself when it has a text, an empty text otherwise, null for null.
	Reference<OVKObject> renderItem(AbstractListComponent* list, OVKObject* value, int index) const override;
};

} // namespace ovk
