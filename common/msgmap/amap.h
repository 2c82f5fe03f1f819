// AMap: the in-memory collection of the objects of one type, by id and, for an
// ordered type, in the order clients see and change. It is the base of every
// object map; it does not write anything to the store (AMsgMap does).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/object/base_object.h"
#include "base/object/field_filter.h"
#include "common/msgmap/id_index.h"
#include "common/msgmap/name_index.h"

// Listener events (ListenerRecord callbacks).
constexpr uint32_t LISTEN_ADDED = 0;
constexpr uint32_t LISTEN_CHANGED = 1;  // also a moved object
constexpr uint32_t LISTEN_REMOVED = 2;
constexpr uint32_t LISTEN_RESET = 3;  // no object: reread the whole list

// An in-process observer of one object of a map (MapNotifier::watch). Holding the
// record is the observation; dropping the last reference ends it.
class ObserverRecord : public RefObject {
public:
	using Callback = std::function<void(BaseObject* object, bool removed)>;
	explicit ObserverRecord(Callback callback) : callback(std::move(callback)) {}
	Callback callback;
};

// A reference-counted list of callback records (R: ListenerRecord or
// ObserverRecord, each with a member `callback`). The list holds no reference
// to its records: a record unlinks itself when its last holder lets go. A walk
// keeps the list and the record being called alive, so a callback may release
// its own record or any other one while it runs.
template <class R>
class CallbackList : public RefObject {
public:
	CallbackList() = default;
	CallbackList(const CallbackList&) = delete;
	CallbackList& operator=(const CallbackList&) = delete;
	// Records that outlive the list are detached, so their release stays safe.
	~CallbackList() override
	{
		while (head_.next != &head_)
			head_.next->unlink();
	}

	// A new record at the end; none for an empty callback.
	ref<R> add(typename R::Callback callback)
	{
		if (!callback)
			return {};
		auto* entry = new Entry(std::move(callback));
		entry->link.linkBefore(&head_);
		return ref<R>(entry);
	}
	bool empty() const { return head_.next == &head_; }
	size_t size() const
	{
		size_t n = 0;
		for (const Link* l = head_.next; l != &head_; l = l->next)
			n++;
		return n;
	}

	// Calls every record in list order with args; a record unlinked by its own call ends the walk.
	template <class... Args>
	void fire(Args&&... args)
	{
		// The successor of a record is read after its call; a record found
		// unlinked after its call (its link points to itself) ends the walk.
		ref<CallbackList> keep(this);
		Link* l = head_.next;
		while (l != &head_) {
			ref<R> record(l->entry);
			if (record->callback)
				record->callback(args...);
			Link* next = l->next;
			if (next == l)
				break;
			l = next;
		}
	}

	// Takes every record off the list and calls each as fire does: each
	// record hears this call only, and records added meanwhile wait on the
	// list for a later one.
	template <class... Args>
	void fireOnce(Args&&... args)
	{
		ref<CallbackList> keep(this);
		ref<CallbackList> taken = new CallbackList;
		if (!empty()) {
			Link& to = taken->head_;
			to.next = head_.next;
			to.prev = head_.prev;
			to.next->prev = &to;
			to.prev->next = &to;
			head_.next = head_.prev = &head_;
		}
		taken->fire(std::forward<Args>(args)...);
	}

private:
	struct Entry;
	struct Link {
		explicit Link(Entry* entry = nullptr) : entry(entry) {}
		void unlink()
		{
			prev->next = next;
			next->prev = prev;
			prev = next = this;
		}
		void linkBefore(Link* pos)
		{
			prev = pos->prev;
			next = pos;
			pos->prev->next = this;
			pos->prev = this;
		}
		Link* prev = this;
		Link* next = this;
		Entry* entry;  // null for the head
	};
	struct Entry : R {
		explicit Entry(typename R::Callback callback) : R(std::move(callback)), link(this) {}
		void release() override
		{
			if (this->refCount() == 1)
				link.unlink();
			R::release();
		}
		Link link;
	};
	Link head_;
};

using ListenerList = CallbackList<ListenerRecord>;
using ObserverList = CallbackList<ObserverRecord>;

class AMap : public PlainObjectList {
public:
	AMap();
	// Empties the map, unlinks what is left in the order list and drops the listener list.
	~AMap() override;
	AMap(const AMap&) = delete;
	AMap& operator=(const AMap&) = delete;

	// --- the object-list interface ---
	// The object with exactly that id; none for an id not in the map.
	BaseObject* find(uint32_t id) const override;
	// The object after element (none: the first), in list order, or by ascending id when unordered.
	BaseObject* next(const BaseObject* element) const override;
	// A new record at the end of the listener list (events LISTEN_*); none for an empty callback.
	ref<ListenerRecord> addListener(ListenerRecord::Callback callback) override;
	// count() stays the list's NO_COUNT; this is the real one.
	uint32_t size() const { return uint32_t(byId_.size()); }

	// --- the id index ---
	// Retains and indexes the object by id; false, nothing retained, when the id is taken.
	bool insertById(BaseObject* object);
	// Out of the index, id BADID, the map's reference released; the order list is not touched.
	void unlinkObject(BaseObject* object);
	// Empties the index in ascending id order as unlinkObject does; the order list is left alone.
	void clear();
	// The indexed object with the lowest id above element's (none: the lowest), whatever the order.
	BaseObject* nextById(const BaseObject* element) const
	{
		// Loading walks objects not yet linked with it.
		return element ? byId_.after(element->id) : byId_.first();
	}
	// The indexed object with the lowest id above id, whether or not id is in the map.
	BaseObject* nextAfterId(uint32_t id) const { return byId_.after(id); }

	// --- the order of an ordered map (objects must be OrderedObjects) ---
	// Links object (in the index, in no list) before successor (none: at the end).
	void linkBefore(BaseObject* object, BaseObject* successor);
	// Takes object out of the order list; it stays in the index.
	void unlinkFromOrder(BaseObject* object);
	// The object before object in list order (none: the last); none before the first.
	BaseObject* previous(const BaseObject* object) const;

	// The first object after object (next order) whose isStored answers true.
	BaseObject* storedAfter(const BaseObject* object) const;
	// Ordered maps: the nearest stored object before object (none: from the end); none at the front.
	BaseObject* storedBefore(const BaseObject* object) const;

	// --- searches, in next order ---
	// The first object named exactly name whose id differs from excludedId.
	BaseObject* findByName(const std::string& name, uint32_t excludedId = BADID) const;
	// Whether an object other than excludedId is named exactly name, from a name index.
	bool hasOtherNamed(const std::string& name, uint32_t excludedId) const;
	// Brings the name index in line with object's current name.
	void nameChanged(const BaseObject* object);
	// The first object with that parentID field and exactly that name; none without such a field.
	BaseObject* findByParentAndName(uint32_t parentId, const std::string& name) const;

protected:
	// Calls every listener with (event, object) in the order they were added; a call may release any record.
	void fireListenerList(uint32_t event, BaseObject* object) { listeners_->fire(event, object); }

private:
	// The name index of every object in the map, filled in one pass.
	void buildNameIndex() const;

	ref<ListenerList> listeners_;
	IdIndex byId_;  // one reference held per object
	// (hash of the name, id) of every object: a hash, not a copy of the
	// name, so that the index costs a map two words a slot. None until first
	// asked; a renamed object's former entry stays until the next rebuild.
	mutable std::unique_ptr<NameIndex> names_;
	OrderLink order_;  // head of the order list (ordered maps)
};

// A view of a source list restricted to the objects a field filter accepts,
// kept current through a listener on the source. Made by the template-variable
// layer; it is a list of its own with its own listeners.
class FilteredList : public PlainObjectList {
public:
	// Fills the member set from source and starts listening to it.
	FilteredList(PlainObjectList* source, FieldFilter* filter);
	// Ends the subscription, clears the set, releases source and filter.
	~FilteredList() override;

	// The source's object for a member id; none otherwise.
	BaseObject* find(uint32_t id) const override;
	// The source's next, skipping objects the filter refuses.
	BaseObject* next(const BaseObject* element) const override;
	ref<ListenerRecord> addListener(ListenerRecord::Callback callback) override;
	size_t memberCount() const { return members_.size(); }

private:
	// Turns a source event into the view's own: added or removed as an object starts or stops passing.
	void onSourceEvent(uint32_t event, BaseObject* object);
	void refill();

	ref<PlainObjectList> source_;
	ref<FieldFilter> filter_;
	std::set<uint32_t> members_;
	ref<ListenerList> listeners_;
	ref<ListenerRecord> sourceRecord_;
};
