#include "base/object/base_object.h"

#include <algorithm>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "platform/courier/flat_view.h"
#include "platform/courier/flat_writer.h"

BaseObject::~BaseObject() = default;

const ObjectInterface* BaseObject::getInterface() const { return typeInterface(TypeIndex::Root); }
const ObjectInterface* OrderedObject::getInterface() const { return typeInterface(TypeIndex::BaseObject); }
const ObjectInterface* ObjectList::getInterface() const { return typeInterface(TypeIndex::ObjectList); }

std::string BaseObject::describe() const
{
	std::string shown = name.size() > 30 ? name.substr(0, 30) + "..." : name;
	std::string flat;
	for (size_t i = 0; i < shown.size(); i++) {
		if (shown.compare(i, 2, "\r\n") == 0) {
			flat += "\\n";
			i++;
		} else if (shown[i] == '\n') {
			flat += "\\n";
		} else {
			flat += shown[i];
		}
	}
	// No address: the text goes into logs and error replies, where the type,
	// name and id tell the object and a heap address tells nobody anything.
	const ObjectInterface* iface = getInterface();
	return (iface ? iface->name() : std::string()) + "-" + flat + "(" + std::to_string(id) + ")";
}

void BaseObject::save(zt::message& m, uint32_t mask)
{
	const ObjectInterface* iface = getInterface();
	const auto& props = iface->properties();
	if (!(mask & MASK_DELTA)) {
		// In key order, each field lands after the last (no search, no shift
		// of the fields after it); properties of one key keep their order, so
		// the last of them still wins. The storage grows once, to its size.
		const auto& byKey = iface->propertiesByKey();
		size_t selected = 0;
		for (const ObjectProperty* p : byKey)
			selected += p->selectedBy(mask);
		m.reserve(m.size() + selected);
		for (const ObjectProperty* p : byKey)
			if (p->selectedBy(mask))
				p->insert(m, this);
		return;
	}
	if (!snapshot_)
		snapshot_.reset(iface->create());
	// The id always goes, so that the receiver knows which object is meant.
	if (!props.empty())
		props[0]->insert(m, this);
	for (size_t i = 1; i < props.size(); i++) {
		const ObjectProperty& p = *props[i];
		// A field without a message value (a range) travels through its halves,
		// which share its storage: comparing it here would hide their change.
		if (p.kind == MsgKind::None || !p.selectedBy(mask & ~MASK_DELTA) || p.equal(this, snapshot_.get()))
			continue;
		p.copy(snapshot_.get(), this);
		p.insert(m, this);
	}
}

namespace {

// Whether a property after the i-th of byKey has its key and is selected by
// mask: in a message, that one's value would replace the i-th's.
bool replacedLater(const std::vector<const ObjectProperty*>& byKey, size_t i, uint32_t mask)
{
	for (size_t j = i + 1; j < byKey.size() && byKey[j]->key == byKey[i]->key; j++)
		if (byKey[j]->selectedBy(mask))
			return true;
	return false;
}

bool blanked(const FlatSaveChanges& changes, uint32_t key)
{
	const std::vector<uint32_t>* keys = changes.blankKeys;
	// Most pages go to a reader who may see everything: no keys to look through.
	return keys && !keys->empty() && std::find(keys->begin(), keys->end(), key) != keys->end();
}

}  // namespace

void BaseObject::write(zt::FlatMessageWriter& writer, uint32_t mask, const FlatSaveChanges& changes) const
{
	WDX_ASSERT(!(mask & MASK_DELTA));
	const auto& byKey = getInterface()->propertiesByKey();
	bool setPending = changes.setValue.has_value();
	for (size_t i = 0; i < byKey.size(); i++) {
		const ObjectProperty* p = byKey[i];
		if (!p->selectedBy(mask) || replacedLater(byKey, i, mask))
			continue;
		// The set field goes where its key falls among the object's own.
		if (setPending && changes.setKey <= p->key) {
			writer.u32(changes.setKey, *changes.setValue);
			setPending = false;
			if (changes.setKey == p->key)
				continue;
		}
		p->write(writer, this, blanked(changes, p->key));
	}
	if (setPending)
		writer.u32(changes.setKey, *changes.setValue);
}

namespace {

// The message's fields and the type's properties both ascend by key: one
// walk over each pairs them up.
void extractFields(BaseObject* object, const std::vector<zt::message::Field>& fields, uint32_t mask)
{
	auto field = fields.begin();
	for (const ObjectProperty* p : object->getInterface()->propertiesByKey()) {
		while (field != fields.end() && field->key < p->key)
			++field;
		if (field == fields.end())
			break;
		if (field->key == p->key && p->selectedBy(mask))
			p->extractField(*field, object);
	}
}

}  // namespace

void BaseObject::load(const zt::message& m, uint32_t mask)
{
	extractFields(this, m.fields(), mask);
	loaded(mask);
}

zt::ParseError BaseObject::loadFlat(std::string_view flat, uint32_t mask, KeptField* kept)
{
	zt::ParseError verdict = getInterface()->fillFromFlat(this, flat, mask, kept);
	if (verdict == zt::ParseError::None)
		loaded(mask);
	return verdict;
}

void BaseObject::copyFrom(const BaseObject& other)
{
	id = other.id;
	name = other.name;
	for (const auto& p : getInterface()->properties())
		p->copy(this, &other);
}
