// Listener registries and their listeners. A support holds its listeners and
// each listener the supports it is registered with; neither owns the other,
// and whichever is destroyed first detaches itself from the other side.
// Firing walks a snapshot of the list and skips listeners removed meanwhile,
// so a callback may add or remove listeners safely.
#pragma once

#include "webtoolkit/core/object.h"

#include <algorithm>
#include <vector>

namespace ovk {

// Declared ahead because the two templates refer to each other.
template <class Listener> class ListenerSupport;

// The listener side: the supports this listener is registered with, once per
// registration.
template <class Listener> class Registered {
public:
	Registered() = default;
	// A copy would list supports that hold no entry for it, so copying is ruled out on both sides.
	Registered(const Registered&) = delete;
	Registered& operator=(const Registered&) = delete;
	virtual ~Registered()
	{
		// Each detach takes one entry out of subjects_ through unregisterSubject, which is what
		// ends the loop. It depends on a matching entry in the support for each element here; a
		// listener added twice takes two rounds.
		while (!subjects_.empty())
			subjects_.front()->detach(this);
	}
	// Called by addListener together with its own new entry. A call without that entry would break
	// the pairing the destructor relies on.
	void registerSubject(ListenerSupport<Listener>* support) { subjects_.push_back(support); }
	void unregisterSubject(ListenerSupport<Listener>* support)
	{
		// Takes out one occurrence, so a double registration keeps its other half.
		auto it = std::find(subjects_.begin(), subjects_.end(), support);
		if (it != subjects_.end())
			subjects_.erase(it);
	}
	const std::vector<ListenerSupport<Listener>*>& subjects() const { return subjects_; }

private:
	std::vector<ListenerSupport<Listener>*> subjects_;
};

template <class Listener> class ListenerSupport {
public:
	ListenerSupport() = default;
	ListenerSupport(const ListenerSupport&) = delete;
	ListenerSupport& operator=(const ListenerSupport&) = delete;
	// Without this, listeners that live longer would keep a pointer to a destroyed support and
	// call detach on it.
	virtual ~ListenerSupport() { removeAllListeners(); }

	// No test for an earlier registration: a listener added twice hears twice.
	void addListener(Listener* listener)
	{
		if (!listener)
			return;
		// The same pointer is stored twice, the second time converted to its Registered base. The
		// conversion is done now, while the listener is whole, so that detach can later find the
		// entry by the base alone.
		entries_.push_back({listener, listener});
		listener->registerSubject(this);
	}
	void removeListener(Listener* listener)
	{
		// Finds the first registration; a listener added twice still hears once after one removal.
		auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.listener == listener; });
		if (!listener || it == entries_.end())
			return;
		// Must come before the erase, which makes the iterator invalid.
		it->side->unregisterSubject(this);
		entries_.erase(it);
	}
	// A listener going away: only its registration side is still whole.
	void detach(Registered<Listener>* side)
	{
		auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.side == side; });
		if (it == entries_.end())
			return;
		side->unregisterSubject(this);
		entries_.erase(it);
	}
	void removeAllListeners()
	{
		std::vector<Entry> all;
		// Emptied first, so the support has no entries left while the listeners' sides are
		// updated. A listener added twice is unregistered twice, once per entry.
		all.swap(entries_);
		for (const Entry& e : all)
			e.side->unregisterSubject(this);
	}
	bool hasListeners() const { return !entries_.empty(); }
	// A copy in order of registration, with a listener added twice appearing twice. The pointers
	// stay uncounted.
	std::vector<Listener*> listeners() const
	{
		std::vector<Listener*> out;
		for (const Entry& e : entries_)
			out.push_back(e.listener);
		return out;
	}

protected:
	template <class Call> void fire(const Call& call)
	{
		// With A, B and C registered, if A removes B and adds D, then B is skipped, C is called
		// and D hears from the next event on. The live list is read again before each call, so the
		// support itself must stay alive until the walk ends.
		std::vector<Entry> snapshot = entries_;
		for (const Entry& e : snapshot)
			if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& live) { return live.listener == e.listener; }))
				call(e.listener);
	}

private:
	// One listener seen as two types: the first is called when firing, the second serves
	// registration and its undoing.
	struct Entry {
		Listener* listener;
		Registered<Listener>* side;
	};
	std::vector<Entry> entries_;
};

// Stores `model` in `slot` with `listener` moved over to it from the model
// held before, which is returned so that it outlives the change's report.
template <class Model, class Listener>
Reference<Model> moveListener(Reference<Model>& slot, Model* model, Listener* listener)
{
	// Holds the old model while the listener is taken off and the slot overwritten, since the slot
	// may have been its last owner.
	Reference<Model> old = slot;
	if (old)
		static_cast<ListenerSupport<Listener>*>(old.get())->removeListener(listener);
	slot = model;
	// The model must not be null here; setModel and setSelectionModel return early on null for
	// this reason.
	static_cast<ListenerSupport<Listener>*>(model)->addListener(listener);
	return old;
}

class EventObject : public OVKObject {
public:
	explicit EventObject(OVKObject* source) : source_(source) {}
	std::string getClassName() const override { return "EventObject"; }
	// Not counted.
	OVKObject* getSource() const { return source_; }

private:
	// Valid as long as the source lives. A listener that keeps the event beyond the callback must
	// hold the source as well.
	OVKObject* source_;
};

class ActionEvent : public EventObject {
public:
	ActionEvent(OVKObject* source, std::string command) : EventObject(source), command_(std::move(command)) {}
	std::string getClassName() const override { return "ActionEvent"; }
	const std::string& getActionCommand() const { return command_; }

private:
	std::string command_;
};

class ChangeEvent : public EventObject {
public:
	using EventObject::EventObject;
	std::string getClassName() const override { return "ChangeEvent"; }
};

// The range names positions in the list: adding at 4 gives 4 to 4, and emptying a list of 3 gives
// 0 to 2. After a removal these are the positions the items had before it.
class ListDataEvent : public EventObject {
public:
	ListDataEvent(OVKObject* source, int first, int last) : EventObject(source), first_(first), last_(last) {}
	std::string getClassName() const override { return "ListDataEvent"; }
	int getFirstIndex() const { return first_; }
	int getLastIndex() const { return last_; }

private:
	int first_, last_; // inclusive
};

// The event passed in is released by the firing side after the walk; a listener that needs it
// longer takes a Reference.
class ActionListener : public Registered<ActionListener> {
public:
	virtual void onAction(ActionEvent* event) = 0;
};

// The event tells the source but not what changed, so a listener has to ask the source for its new
// state.
class ChangeListener : public Registered<ChangeListener> {
public:
	virtual void stateChanged(ChangeEvent* event) = 0;
};

// DefaultListModel itself fires the two interval events; contentsChanged comes from whoever calls
// fireContentsChanged.
class ListDataListener : public Registered<ListDataListener> {
public:
	virtual void contentsChanged(ListDataEvent* event) = 0;
	virtual void intervalAdded(ListDataEvent* event) = 0;
	virtual void intervalRemoved(ListDataEvent* event) = 0;
};

// The named wrappers let a class with several supports say which registry it means, where a plain
// addListener would be ambiguous.
class ActionListenerSupport : public ListenerSupport<ActionListener> {
public:
	void addActionListener(ActionListener* l) { addListener(l); }
	void removeActionListener(ActionListener* l) { removeListener(l); }
	bool hasActionListeners() const { return hasListeners(); }
	void setActionCommand(const std::string& command) { actionCommand_ = command; }
	const std::string& getActionCommand() const { return actionCommand_; }
	void fireActionEvent(OVKObject* source, const std::string& command)
	{
		// The event copies the command, so a listener that calls setActionCommand does not alter
		// what the next listener reads.
		Reference<ActionEvent> event = new ActionEvent(source, command);
		fire([&](ActionListener* l) { l->onAction(event.get()); });
	}
	void fireActionEvent(OVKObject* source) { fireActionEvent(source, actionCommand_); }

private:
	std::string actionCommand_;
};

class ChangeListenerSupport : public ListenerSupport<ChangeListener> {
public:
	void addChangeListener(ChangeListener* l) { addListener(l); }
	void removeChangeListener(ChangeListener* l) { removeListener(l); }
	bool hasChangeListeners() const { return hasListeners(); }
	void fireStateChanged(OVKObject* source)
	{
		// Counted for the whole walk, so a listener that takes and drops its own Reference does
		// not delete the event under the next one.
		Reference<ChangeEvent> event = new ChangeEvent(source);
		fire([&](ChangeListener* l) { l->stateChanged(event.get()); });
	}
};

class ListDataListenerSupport : public ListenerSupport<ListDataListener> {
public:
	void addListDataListener(ListDataListener* l) { addListener(l); }
	void removeListDataListener(ListDataListener* l) { removeListener(l); }
	bool hasListDataListeners() const { return hasListeners(); }
	// The caller owns the event and must hold a Reference to it during the call, as
	// DefaultListModel::fireInterval does; the same goes for the two interval methods.
	void fireContentsChanged(ListDataEvent* e)
	{
		fire([&](ListDataListener* l) { l->contentsChanged(e); });
	}
	void fireIntervalAdded(ListDataEvent* e)
	{
		fire([&](ListDataListener* l) { l->intervalAdded(e); });
	}
	void fireIntervalRemoved(ListDataEvent* e)
	{
		fire([&](ListDataListener* l) { l->intervalRemoved(e); });
	}
};

} // namespace ovk
