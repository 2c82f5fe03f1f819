// Kinds and references of a client's add or set request.
#include "common/msgmap/request_checks.h"

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

// The object id fields that name objects of one type: (type number, field
// key) and the type number of the objects named. Fields that name objects of
// several types (an element's item, a generic object id) are not here.
struct Reference {
	uint32_t type, key, target;
};
constexpr uint32_t kNetworkMap = 10, kProbe = 13, kDeviceType = 14, kDevice = 15, kService = 17, kLink = 31,
				   kLinkType = 34, kElement = 74, kSnmpProfile = 58;
constexpr Reference kReferences[] = {
	{kDevice, 0x101F4C, kDeviceType},   // typeID
	{kDevice, 0x101F4E, kSnmpProfile},  // snmpProfileID
	{kService, 0x102EE1, kDevice},      // deviceID
	{kService, 0x102EE3, kProbe},       // probeID
	{kLink, 0x1055f1, kDevice},         // masterDevice
	{kLink, 0x1055f6, kLinkType},       // typeID
	{kElement, 0x105dc0, kNetworkMap},  // mapID
	{kElement, 0x105ddd, kLink},        // linkID
};

uint32_t targetOf(uint32_t type, uint32_t key)
{
	for (const Reference& r : kReferences)
		if (r.type == type && r.key == key)
			return r.target;
	return 0;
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
std::string referenceRefusal(AMsgMap& map, uint32_t type, const ObjectProperty& p, uint32_t id)
{
	uint32_t target = targetOf(type, p.key);
	if (!target || id == 0 || id == BADID)
		return {};
	AMsgMap* targets = map.services().findMap(target);
	if (!targets || targets->find(id) || !map.services().sharedIdAllocator().isAllocated(id))
		return {};
	const ObjectBase* registry = ObjectBase::current();
	const ObjectInterface* named = registry ? registry->byNumber(target) : nullptr;
	return "field " + p.name + ": object " + std::to_string(id) + " is no " + (named ? named->name() : "object here");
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
			refusal = referenceRefusal(map, type.number(), *properties.front(), std::get<uint32_t>(field.value));
		if (!refusal.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, refusal);
	}
	return {};
}
