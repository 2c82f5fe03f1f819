// AMap (id index, order list, listeners, stored neighbours, name searches,
// clear, unlinkObject) and FilteredList, the filtered view of a list.
#include "common/msgmap/amap.h"

#include <iterator>

#include "base/object/check.h"
#include "base/object/interface.h"

namespace {

// The order link of an object of an ordered map. Only OrderedObjects enter an
// ordered map (linkBefore checks it once), so the cheap cast is safe after that.
OrderLink& linkOf(BaseObject* object) { return static_cast<OrderedObject*>(object)->orderLink; }
const OrderLink& linkOf(const BaseObject* object) { return static_cast<const OrderedObject*>(object)->orderLink; }

}  // namespace

AMap::AMap() : listeners_(new ListenerList) {}

AMap::~AMap()
{
	clear();
	// Objects that outlive the map (held elsewhere) leave its order here, so no
	// link points at the head once the map is gone.
	while (order_.next != &order_)
		order_.next->unlink();
}

// --- the object-list interface ---

BaseObject* AMap::find(uint32_t id) const { return byId_.find(id); }

// The first object for none, else the one after element, none after the
// last. Ordered map: list order; unordered: ascending id (unsigned).
// element must be in the map.
BaseObject* AMap::next(const BaseObject* element) const
{
	if (ordered) {
		const OrderLink* link = element ? &linkOf(element) : &order_;
		// An object in no list would be its own successor; answering none keeps
		// a walk that meets one (mid-command) from going round for ever.
		if (element && !link->isLinked())
			return nullptr;
		return link->next == &order_ ? nullptr : link->next->owner;
	}
	return element ? byId_.after(element->id) : byId_.first();
}

ref<ListenerRecord> AMap::addListener(ListenerRecord::Callback callback)
{
	return listeners_->add(std::move(callback));
}

// --- the id index ---

bool AMap::insertById(BaseObject* object)
{
	if (!byId_.insert(object->id, object))
		return false;
	object->retain();
	if (names_)
		names_->insert(NameIndex::hashOf(object->name), object->id);
	return true;
}

// Out of the index, id set to BADID, the map's reference released (the
// object may be gone on return). Does not touch the order list.
void AMap::unlinkObject(BaseObject* object)
{
	WDX_ASSERT(byId_.find(object->id) == object);
	if (names_)
		names_->erase(NameIndex::hashOf(object->name), object->id);
	byId_.erase(object->id);
	object->id = BADID;
	object->release();
}

void AMap::clear()
{
	while (BaseObject* lowest = byId_.first())
		unlinkObject(lowest);
}

// --- the order ---

void AMap::linkBefore(BaseObject* object, BaseObject* successor)
{
	WDX_ASSERT(dynamic_cast<OrderedObject*>(object) != nullptr);
	OrderLink& link = linkOf(object);
	WDX_ASSERT(!link.isLinked());
	link.linkBefore(successor ? &linkOf(successor) : &order_);
}

void AMap::unlinkFromOrder(BaseObject* object) { linkOf(object).unlink(); }

BaseObject* AMap::previous(const BaseObject* object) const
{
	if (ordered) {
		const OrderLink* link = object ? &linkOf(object) : &order_;
		if (object && !link->isLinked())
			return nullptr;
		return link->prev == &order_ ? nullptr : link->prev->owner;
	}
	return object ? byId_.before(object->id) : byId_.last();
}

BaseObject* AMap::storedAfter(const BaseObject* object) const
{
	for (BaseObject* o = next(object); o; o = next(o))
		if (o->isStored())
			return o;
	return nullptr;
}

BaseObject* AMap::storedBefore(const BaseObject* object) const
{
	for (BaseObject* o = previous(object); o; o = previous(o))
		if (o->isStored())
			return o;
	return nullptr;
}

// --- searches ---

BaseObject* AMap::findByName(const std::string& name, uint32_t excludedId) const
{
	for (BaseObject* o = next(nullptr); o; o = next(o))
		if (o->id != excludedId && o->name == name)
			return o;
	return nullptr;
}

// Whether some object other than excludedId is named exactly name: the
// answer findByName gives, without the walk. It uses a name index built
// in one pass on the first question and kept with the id index; a name
// changed in place must be reported (nameChanged, which
// AMsgMap::notifyChanged calls), as every change already is for storing and
// subscribers. A map loaded from the store builds it at its first load
// check, so that each stored name then costs one probe of the table, and a
// string comparison only where another object's name has the same hash.
bool AMap::hasOtherNamed(const std::string& name, uint32_t excludedId) const
{
	if (!names_)
		buildNameIndex();
	// The entry is checked against the object, so neither a stale one nor
	// another name of the same hash ever refuses.
	return names_->anyOther(NameIndex::hashOf(name), excludedId, [&](uint32_t id) {
		const BaseObject* object = find(id);
		return object && object->name == name;
	});
}

// Brings the name index in line with object's current name (nothing for an
// object not in the map, or before the index exists). The entry of a former
// name stays; once such stale entries outnumber the objects, the index is
// built anew.
void AMap::nameChanged(const BaseObject* object)
{
	if (!names_ || find(object->id) != object)
		return;
	const uint32_t hash = NameIndex::hashOf(object->name);
	if (names_->contains(hash, object->id))
		return;
	names_->insert(hash, object->id);
	if (names_->size() > 2 * size_t(size()) + 64)
		buildNameIndex();
}

void AMap::buildNameIndex() const
{
	if (!names_)
		names_ = std::make_unique<NameIndex>();
	names_->reset(byId_.size());
	byId_.forEach(
		[this](uint32_t id, const BaseObject* object) { names_->insert(NameIndex::hashOf(object->name), id); });
}

BaseObject* AMap::findByParentAndName(uint32_t parentId, const std::string& name) const
{
	BaseObject* first = next(nullptr);
	if (!first)
		return nullptr;
	// Every object of a map is of its element type: look the field up once.
	const ObjectInterface* iface = first->getInterface();
	const ObjectProperty* parent = iface ? iface->findProperty("parentID") : nullptr;
	if (!parent || parent->size != sizeof(uint32_t))
		return nullptr;
	for (BaseObject* o = first; o; o = next(o))
		if (*static_cast<const uint32_t*>(parent->valueIn(o)) == parentId && o->name == name)
			return o;
	return nullptr;
}

// --- FilteredList ---

FilteredList::FilteredList(PlainObjectList* source, FieldFilter* filter)
	: source_(source), filter_(filter), listeners_(new ListenerList)
{
	refill();
	sourceRecord_ = source_->addListener([this](uint32_t event, BaseObject* object) { onSourceEvent(event, object); });
}

FilteredList::~FilteredList()
{
	// The subscription ends first, so no event arrives while the rest goes.
	sourceRecord_.reset();
	members_.clear();
	source_.reset();
	filter_.reset();
}

BaseObject* FilteredList::find(uint32_t id) const { return members_.count(id) ? source_->find(id) : nullptr; }

BaseObject* FilteredList::next(const BaseObject* element) const
{
	BaseObject* o = source_->next(element);
	while (o && !filter_->matches(o))
		o = source_->next(o);
	return o;
}

ref<ListenerRecord> FilteredList::addListener(ListenerRecord::Callback callback)
{
	return listeners_->add(std::move(callback));
}

// Turns a source event into the view's own event (added when an object
// starts passing, removed when it stops, the source's event otherwise;
// reset rebuilds the set).
void FilteredList::onSourceEvent(uint32_t event, BaseObject* object)
{
	if (!object) {
		if (event == LISTEN_RESET) {
			refill();
			listeners_->fire(LISTEN_RESET, static_cast<BaseObject*>(nullptr));
		}
		return;
	}
	bool member = members_.count(object->id) != 0;
	if (!filter_->matches(object)) {
		if (member) {
			members_.erase(object->id);
			listeners_->fire(LISTEN_REMOVED, object);
		}
		return;
	}
	if (!member) {
		if (event == LISTEN_REMOVED)
			return;
		members_.insert(object->id);
		listeners_->fire(LISTEN_ADDED, object);
		return;
	}
	if (event == LISTEN_REMOVED)
		members_.erase(object->id);
	listeners_->fire(event, object);
}

void FilteredList::refill()
{
	members_.clear();
	for (BaseObject* o = source_->next(nullptr); o; o = source_->next(o))
		if (filter_->matches(o))
			members_.insert(o->id);
}
