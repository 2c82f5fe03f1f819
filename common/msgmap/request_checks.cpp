// Kinds, selections and references of a client's add or set request.
#include "common/msgmap/request_checks.h"

#include "base/convert/selection_convertor.h"
#include "base/object/interface.h"
#include "base/object/registry.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

// The object id fields (single ids and lists of ids) that name objects of
// one type, and that type (or, for an agent or a tool's place, either of
// two). A field belongs to the type that registered it and to every type
// derived from it.
struct Reference {
	TypeIndex type;
	const char* field;
	TypeIndex target;
	TypeIndex orTarget = TypeIndex::Count;  // Count: none
};
constexpr Reference kReferences[] = {
	{TypeIndex::ServerConfiguration, "snmpProfileID", TypeIndex::SnmpProfile},
	{TypeIndex::ServerConfiguration, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::ServerConfiguration, "notifyIDs", TypeIndex::Notification},
	{TypeIndex::ServerConfiguration, "discoverSkipProbes", TypeIndex::Probe},
	{TypeIndex::ServerConfiguration, "discoverSkipTypes", TypeIndex::DeviceType},
	{TypeIndex::Agent, "parentID", TypeIndex::Agent},
	{TypeIndex::Device, "typeID", TypeIndex::DeviceType},
	{TypeIndex::Device, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::Device, "snmpProfileID", TypeIndex::SnmpProfile},
	{TypeIndex::Device, "notifyIDs", TypeIndex::Notification},
	{TypeIndex::Device, "parentIDs", TypeIndex::Device},
	{TypeIndex::Device, "netMapIDs", TypeIndex::NetworkMap},
	{TypeIndex::Device, "netMapElementIDs", TypeIndex::NetworkMapElement},
	{TypeIndex::Notification, "groupNotifyIDs", TypeIndex::Notification},
	{TypeIndex::DeviceGroup, "deviceIDs", TypeIndex::Device},
	{TypeIndex::DeviceType, "requiredServices", TypeIndex::Probe},
	{TypeIndex::DeviceType, "allowedServices", TypeIndex::Probe},
	{TypeIndex::DeviceType, "ignoredServices", TypeIndex::Probe},
	{TypeIndex::Network, "netMapID", TypeIndex::NetworkMap},
	{TypeIndex::Network, "netMapElementID", TypeIndex::NetworkMapElement},
	{TypeIndex::Service, "deviceID", TypeIndex::Device},
	{TypeIndex::Service, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::Service, "probeID", TypeIndex::Probe},
	{TypeIndex::Service, "notifyIDs", TypeIndex::Notification},
	{TypeIndex::Service, "dataSourceID", TypeIndex::DataSource},
	{TypeIndex::Probe, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::Probe, "snmpProfileID", TypeIndex::SnmpProfile},
	{TypeIndex::Probe, "logicProbeIDs", TypeIndex::Probe},
	{TypeIndex::SyslogRule, "notifyID", TypeIndex::Notification},
	{TypeIndex::SnmpTrapRule, "notifyID", TypeIndex::Notification},
	{TypeIndex::RemoteAction, "deviceID", TypeIndex::Device},
	{TypeIndex::Tool, "deviceID", TypeIndex::Device, TypeIndex::DeviceType},
	{TypeIndex::PanelElement, "panelID", TypeIndex::Panel},
	{TypeIndex::PanelElement, "firstID", TypeIndex::PanelElement},
	{TypeIndex::PanelElement, "secondID", TypeIndex::PanelElement},
	{TypeIndex::Panel, "topElementID", TypeIndex::PanelElement},
	{TypeIndex::Link, "masterDevice", TypeIndex::Device},
	{TypeIndex::Link, "netMapID", TypeIndex::NetworkMap},
	{TypeIndex::Link, "netMapElementID", TypeIndex::NetworkMapElement},
	{TypeIndex::Link, "typeID", TypeIndex::LinkType},
	{TypeIndex::Link, "txDataSourceID", TypeIndex::DataSource},
	{TypeIndex::Link, "rxDataSourceID", TypeIndex::DataSource},
	{TypeIndex::NetworkMapElement, "mapID", TypeIndex::NetworkMap},
	{TypeIndex::NetworkMapElement, "linkFrom", TypeIndex::NetworkMapElement},
	{TypeIndex::NetworkMapElement, "linkTo", TypeIndex::NetworkMapElement},
	{TypeIndex::NetworkMapElement, "linkID", TypeIndex::Link},
	{TypeIndex::NetworkMap, "notifyIDs", TypeIndex::Notification},
	{TypeIndex::DiscoverInfo, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::DiscoverInfo, "netMapID", TypeIndex::NetworkMap},
	{TypeIndex::DiscoverInfo, "probeIDs", TypeIndex::Probe},
	{TypeIndex::DiscoverInfo, "typeIDs", TypeIndex::DeviceType},
	{TypeIndex::DataSource, "functionDevice", TypeIndex::Device},
	{TypeIndex::ChartLine, "chartID", TypeIndex::Chart},
	{TypeIndex::ChartLine, "sourceID", TypeIndex::DataSource},
	{TypeIndex::SnmpObject, "agentID", TypeIndex::Agent, TypeIndex::Device},
	{TypeIndex::AddressListEntry, "listID", TypeIndex::AddressList},
};

// The id fields that name no one type on purpose: what another field says
// (a note's or a panel leaf's object), a picture or sound among the files
// (read from the folder, so a client may name one before it is read), a
// router's own numbers, the kind of a probe or notification (a number in an
// id field), and the MIB tree the server builds itself.
struct GenericReference {
	TypeIndex type;
	const char* field;
};
constexpr GenericReference kGenericReferences[] = {
	{TypeIndex::Note, "objID"},
	{TypeIndex::PanelElement, "objID"},
	{TypeIndex::File, "parentID"},
	{TypeIndex::DeviceType, "imageID"},
	{TypeIndex::NetworkMap, "imageID"},
	{TypeIndex::NetworkMapElement, "itemImage"},
	{TypeIndex::Notification, "soundFileID"},
	{TypeIndex::RemoteAction, "soundFileID"},
	{TypeIndex::Probe, "typeID"},
	{TypeIndex::Notification, "typeID"},
	{TypeIndex::Link, "masterInterface"},
	{TypeIndex::MibNode, "parentID"},
	{TypeIndex::MibNode, "denseParentID"},
	{TypeIndex::MibNode, "augments"},
	{TypeIndex::MibNode, "childrenIDs"},
	{TypeIndex::MibNode, "moduleIDs"},
	{TypeIndex::MibNode, "enumIDs"},
	{TypeIndex::MibModule, "importIDs"},
	{TypeIndex::SnmpTrapRule, "trapIDs"},
	{TypeIndex::MacMapping, "sourceDeviceID"},
	{TypeIndex::TalmorObject, "deviceID"},
	{TypeIndex::TalmorObject, "oid"},
};

// An element's item: the type its item kind names (device, network,
// submap; a static item names none).
constexpr TypeIndex kItemTargets[] = {TypeIndex::Device, TypeIndex::Network, TypeIndex::NetworkMap};

bool isItemField(const ObjectProperty& p)
{
	return p.owner == typeInterface(TypeIndex::NetworkMapElement) && p.name == "itemID";
}

const Reference* referenceOf(const ObjectProperty& p)
{
	for (const Reference& r : kReferences)
		if (p.owner == typeInterface(r.type) && p.name == r.field)
			return &r;
	return nullptr;
}

bool isGeneric(const ObjectProperty& p)
{
	for (const GenericReference& r : kGenericReferences)
		if (p.owner == typeInterface(r.type) && p.name == r.field)
			return true;
	return false;
}

// The item kind a request gives an element: its own itemType field, else
// the current object's, else the type's default.
uint32_t itemKindOf(const ObjectInterface& type, const zt::message& request, const BaseObject* current)
{
	const ObjectProperty* kind = type.findProperty("itemType");
	if (!kind)
		return BADID;
	if (request.kind(kind->key) == zt::FieldKind::U32)
		return request.get<uint32_t>(kind->key);
	const BaseObject* from = current ? current : type.prototype();
	return *static_cast<const uint32_t*>(kind->valueIn(from));
}

// The types whose objects a field may name; none for a field that is no
// reference of one type.
struct Targets {
	const ObjectInterface* first = nullptr;
	const ObjectInterface* second = nullptr;
};

// The types whose objects the field names in this request.
Targets targetsOf(const ObjectInterface& type, const ObjectProperty& p, const zt::message& request,
	const BaseObject* current)
{
	if (const Reference* r = referenceOf(p))
		return {typeInterface(r->target), r->orTarget == TypeIndex::Count ? nullptr : typeInterface(r->orTarget)};
	if (isItemField(p)) {
		uint32_t kind = itemKindOf(type, request, current);
		if (kind < std::size(kItemTargets))
			return {typeInterface(kItemTargets[kind])};
	}
	return {};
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

// An id that names an object (allocated) that the target map does not hold
// is an object of another type. An id naming nothing is left to the map's
// own rules: an undo puts objects back in the order their removal recorded,
// and the named one may come after.
std::string referenceRefusal(AMsgMap& map, const ObjectProperty& p, const Targets& targets, uint32_t id)
{
	if (!targets.first || id == 0 || id == BADID || !map.services().sharedIdAllocator().isAllocated(id))
		return {};
	std::string names;
	for (const ObjectInterface* target : {targets.first, targets.second}) {
		if (!target)
			continue;
		AMsgMap* objects = map.services().findMap(target->number());
		if (!objects || objects->find(id))
			return {};
		names += (names.empty() ? "" : " or ") + target->name();
	}
	return "field " + p.name + ": object " + std::to_string(id) + " is no " + names;
}

// A selection holds the id of one of its list's entries, or none chosen
// (0, or BADID as a none id).
std::string selectionRefusal(const ObjectProperty& p, uint32_t value)
{
	auto* selection = dynamic_cast<const SelectionConvertor*>(p.convertor.get());
	if (!selection || value == 0 || value == BADID || selection->isSet(&value))
		return {};
	return "field " + p.name + ": " + std::to_string(value) + " is none of its values";
}

std::string fieldRefusal(AMsgMap& map, const ObjectInterface& type, const zt::message& request,
	const BaseObject* current, const ObjectProperty& p, const zt::message::Field& field)
{
	const Targets targets = targetsOf(type, p, request, current);
	if (field.kind == zt::FieldKind::U32) {
		uint32_t value = std::get<uint32_t>(field.value);
		return targets.first ? referenceRefusal(map, p, targets, value) : selectionRefusal(p, value);
	}
	if (field.kind == zt::FieldKind::U32Array && targets.first) {
		for (uint32_t id : std::get<std::vector<uint32_t>>(field.value))
			if (std::string refusal = referenceRefusal(map, p, targets, id); !refusal.empty())
				return refusal;
	}
	return {};
}

}  // namespace

ReferenceKind referenceKind(const ObjectProperty& p)
{
	if (referenceOf(p))
		return ReferenceKind::OneType;
	if (isItemField(p))
		return ReferenceKind::ByKind;
	if (isGeneric(p))
		return ReferenceKind::Generic;
	return ReferenceKind::NotAnId;
}

zt::message requestMisfit(AMsgMap& map, const ObjectInterface& type, const zt::message& request,
	const BaseObject* current)
{
	const std::vector<const ObjectProperty*>& byKey = type.propertiesByKey();
	size_t from = 0;
	for (const zt::message::Field& field : request.fields()) {
		std::vector<const ObjectProperty*> properties = propertiesAt(byKey, from, field.key);
		if (properties.empty())
			continue;
		std::string refusal = kindRefusal(properties, field.kind);
		if (refusal.empty())
			refusal = fieldRefusal(map, type, request, current, *properties.front(), field);
		if (!refusal.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, refusal);
	}
	return {};
}
