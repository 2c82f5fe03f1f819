// Kinds and references of a client's add or set request.
#include "common/msgmap/request_checks.h"

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

// The object id fields that name objects of one type, and that type.
// Fields that name objects of several types (an element's item, a generic
// object id) are not here.
struct Reference {
	TypeIndex type;
	const char* field;
	TypeIndex target;
};
constexpr Reference kReferences[] = {
	{TypeIndex::Device, "typeID", TypeIndex::DeviceType},
	{TypeIndex::Device, "snmpProfileID", TypeIndex::SnmpProfile},
	{TypeIndex::Service, "deviceID", TypeIndex::Device},
	{TypeIndex::Service, "probeID", TypeIndex::Probe},
	{TypeIndex::Link, "masterDevice", TypeIndex::Device},
	{TypeIndex::Link, "typeID", TypeIndex::LinkType},
	{TypeIndex::NetworkMapElement, "mapID", TypeIndex::NetworkMap},
	{TypeIndex::NetworkMapElement, "linkID", TypeIndex::Link},
};

// The type whose objects the field names; none (nullptr) for other fields.
const ObjectInterface* targetOf(const ObjectInterface& type, const ObjectProperty& p)
{
	for (const Reference& r : kReferences)
		if (typeInterface(r.type) == &type && p.name == r.field)
			return typeInterface(r.target);
	return nullptr;
}

// The properties a client's message sets under key (MASK_CLIENT), in the
// type's key order starting at from; from moves past them.
std::vector<const ObjectProperty*> propertiesAt(const std::vector<const ObjectProperty*>& byKey, size_t& from,
	uint32_t key)
{
	std::vector<const ObjectProperty*> found;
	while (from < byKey.size() && byKey[from]->key < key)
		++from;
	for (size_t i = from; i < byKey.size() && byKey[i]->key == key; ++i)
		if (byKey[i]->selectedBy(MASK_CLIENT))
			found.push_back(byKey[i]);
	return found;
}

std::string kindRefusal(const std::vector<const ObjectProperty*>& properties, zt::FieldKind kind)
{
	for (const ObjectProperty* p : properties)
		if (flatKindOf(p->kind) == kind)
			return {};
	return "field " + properties.front()->name + ": a value of the wrong kind";
}

// An id that names an object (allocated) that the field's map does not hold
// is an object of another type. An id naming nothing is left to the map's
// own rules, as before.
std::string referenceRefusal(AMsgMap& map, const ObjectInterface& type, const ObjectProperty& p, uint32_t id)
{
	const ObjectInterface* target = targetOf(type, p);
	if (!target || id == 0 || id == BADID)
		return {};
	AMsgMap* targets = map.services().findMap(target->number());
	if (!targets || targets->find(id) || !map.services().sharedIdAllocator().isAllocated(id))
		return {};
	return "field " + p.name + ": object " + std::to_string(id) + " is no " + target->name();
}

}  // namespace

zt::message requestMisfit(AMsgMap& map, const ObjectInterface& type, const zt::message& request)
{
	const std::vector<const ObjectProperty*>& byKey = type.propertiesByKey();
	size_t from = 0;
	for (const zt::message::Field& field : request.fields()) {
		std::vector<const ObjectProperty*> properties = propertiesAt(byKey, from, field.key);
		if (properties.empty())
			continue;
		std::string refusal = kindRefusal(properties, field.kind);
		if (refusal.empty() && field.kind == zt::FieldKind::U32)
			refusal = referenceRefusal(map, type, *properties.front(), std::get<uint32_t>(field.value));
		if (!refusal.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, refusal);
	}
	return {};
}
