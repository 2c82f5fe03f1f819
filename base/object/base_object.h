// BaseObject, the root of everything with an id, a name and a type: every
// object of the schema, the maps and the enumerations. Its fields are reached
// generically through its type's ObjectInterface (interface.h); saving and
// loading through messages works from that list alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "base/object/values.h"
#include "platform/courier/flat_view.h"
#include "platform/courier/message.h"

namespace zt {
class FlatMessageWriter;
}  // namespace zt
class ObjectInterface;

// A top-level field that is none of the object's own, kept for the caller
// of a byte-form load as it passes by (a stored row's SYS_TO): one walk over
// the row serves both.
struct KeptField {
	explicit KeptField(uint32_t key) : key(key) {}
	uint32_t key;
	std::optional<zt::FlatView::Field> field;  // points into the loaded bytes
};

// How a flattened save departs from the object's own values: the fields
// keyed in blankKeys have their texts, bytes and text lists written empty
// (secrets withheld from a reader without the right), and one u32 field,
// when setValue holds one, is written under setKey in place of whatever the
// object holds there (an ordered map's client-facing next id).
struct FlatSaveChanges {
	const std::vector<uint32_t>* blankKeys = nullptr;
	uint32_t setKey = 0;
	std::optional<uint32_t> setValue;
};

class BaseObject : public RefObject {
public:
	BaseObject() = default;
	BaseObject(uint32_t id, std::string name) : id(id), name(std::move(name)) {}
	// Copying takes the values only: the count, the snapshot and the places in
	// indexes stay with each object.
	BaseObject(const BaseObject& other) : RefObject(), id(other.id), name(other.name) {}
	BaseObject& operator=(const BaseObject&) = delete;
	~BaseObject() override;

	uint32_t getId() const { return id; }
	// "<type>-<name>(<id>)" for log lines and error texts; long
	// names are cut to 30 characters and line breaks shown as \n.
	std::string describe() const;
	// Whether the object is written to the database and to exports.
	virtual bool isStored() const { return true; }
	// The type's descriptor in the registry now in force.
	virtual const ObjectInterface* getInterface() const;
	virtual bool isEnabled() const { return true; }
	virtual void setEnabled(bool) {}

	// Appends the fields selected by mask (see values.h) to m. With MASK_DELTA
	// only the fields changed since the last such save are written (sys-id
	// always), and the snapshot remembers what was sent.
	void save(zt::message& m, uint32_t mask);
	// The fields save(m, mask) would put into an empty message, with
	// changes, written straight into writer's body: the very bytes of that
	// message changed the same way and flattened, with none built on the way.
	// mask is no change-only mask.
	void write(zt::FlatMessageWriter& writer, uint32_t mask, const FlatSaveChanges& changes = {}) const;
	// Sets the selected fields that m holds; absent keys, and values of
	// another kind than the field's, leave fields as they are.
	void load(const zt::message& m, uint32_t mask);
	// The same from a flattened message read where it lies, its bytes
	// checked while the fields are taken from them: the verdict
	// message::parse gives the bytes and, on None, the same fields set to the
	// same values as parsing and loading would, then loaded(mask). On an
	// error the object holds part of the fields and is to be thrown away.
	// The store's rows load this way, with no message built on the way.
	zt::ParseError loadFlat(std::string_view flat, uint32_t mask, KeptField* kept = nullptr);
	// Called at the end of either load, for what a type derives from its
	// fields once they are set; default nothing.
	virtual void loaded(uint32_t mask) { (void)mask; }

	// Takes the id, the name and every field of the type from other (an object
	// of the same type). Classes with members beyond their fields extend it.
	virtual void copyFrom(const BaseObject& other);

	uint32_t id = BADID;
	std::string name;

private:
	// Made on the first change-only save; holds the values last sent.
	std::unique_ptr<BaseObject> snapshot_;
};

class OrderedObject;

// A place in an intrusive circular list of ordered objects (an ordered map's
// order). A link in no list points to itself; a list head has no owner.
// Destroying a linked link unlinks it, so a list never points at freed memory.
struct OrderLink {
	explicit OrderLink(OrderedObject* owner = nullptr) : owner(owner) {}
	OrderLink(const OrderLink&) = delete;
	OrderLink& operator=(const OrderLink&) = delete;
	~OrderLink() { unlink(); }

	bool isLinked() const { return next != this; }
	void unlink()
	{
		prev->next = next;
		next->prev = prev;
		prev = next = this;
	}
	// Links this (in no list) just before pos; before a head means at the end.
	void linkBefore(OrderLink* pos)
	{
		prev = pos->prev;
		next = pos;
		pos->prev->next = this;
		pos->prev = this;
	}

	OrderLink* prev = this;
	OrderLink* next = this;
	OrderedObject* const owner;  // the object this link lies in; null for a head
};

// "Base Object": objects that live in a user-ordered list (history actions,
// rules, device and link types, chart lines).
class OrderedObject : public BaseObject {
public:
	OrderedObject() = default;
	// A copy takes the values; it is in no list.
	OrderedObject(const OrderedObject& other) : BaseObject(other), nextId(other.nextId) {}
	const ObjectInterface* getInterface() const override;
	uint32_t nextId = BADID;    // sys-nextID: the object that follows, BADID for none
	OrderLink orderLink{this};  // its place in its map's order, kept by the map
};

// "Object List": objects that are lists of elements of another type.
class ObjectList : public BaseObject {
public:
	const ObjectInterface* getInterface() const override;
	std::string type;      // the element type's registered name
	bool ordered = false;  // whether the elements keep a user-given order
};

// A record of one listener of an object list; dropping it ends the listening.
class ListenerRecord : public RefObject {
public:
	using Callback = std::function<void(uint32_t event, BaseObject* object)>;
	explicit ListenerRecord(Callback callback) : callback(std::move(callback)) {}
	Callback callback;
};

// The object-list interface (IID_OBJECT_LIST) of every collection of objects:
// maps, enumerations, choice lists, variable scopes.
class PlainObjectList : public ObjectList {
public:
	RefObject* queryInterface(uint32_t iid) override { return iid == IID_OBJECT_LIST ? this : nullptr; }
	virtual BaseObject* find(uint32_t id) const = 0;
	virtual std::string nameOf(const BaseObject* element) const { return element->name; }
	// The element after element; the first one when element is null.
	virtual BaseObject* next(const BaseObject* element) const = 0;
	// The number of elements, NO_COUNT when the list does not count.
	virtual uint32_t count() const { return NO_COUNT; }
	virtual ref<ListenerRecord> addListener(ListenerRecord::Callback) { return {}; }
};
