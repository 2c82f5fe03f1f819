// The scopes of template variables and their renderings, as tables.
#include "server/labels/template_vars.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/convert/factories.h"
#include "base/convert/time_convertors.h"
#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "server/labels/related_index.h"

namespace {

using ValueText = TemplateVar::ValueText;
// Stands for a variable's value when there is no object at all. An object that is there but refers
// to nothing gives an empty text instead.
constexpr const char* kNoObject = "?";
constexpr const char* kCommaSeparator = ", ";
constexpr const char* kColumnSeparator = "\r\n";

const ObjectProperty* property(TypeIndex type, const char* field)
{
	// Called while the scopes are built, so a field name the type lacks is met at construction and
	// not when a label is drawn. The variables keep the returned pointer for their whole life.
	const ObjectProperty* p = typeInterface(type)->findProperty(field);
	WDX_ASSERT(p);
	return p;
}

// Null when the type has no map; nameIn and relatedText check for that. They ask at each use and
// keep no map pointer between calls.
AMsgMap* mapOf(const MapServices* maps, TypeIndex type) { return maps->findMap(typeInterface(type)->number()); }

// The field as the object's text form prints it; a password as the mask.
ValueText fieldText(TypeIndex type, const char* field)
{
	const ObjectProperty* p = property(type, field);
	return [p](const BaseObject* o) { return o ? p->text(o, true) : kNoObject; };
}

ValueText nameText()
{
	return [](const BaseObject* o) { return o ? o->name : kNoObject; };
}

// The field through a convertor of the variable's own (a list shown
// another way, a time since, a duration, a bit rate, yes/no texts).
ValueText convertedText(TypeIndex type, const char* field, IConvertor* convertor)
{
	const ObjectProperty* p = property(type, field);
	// The lambda copies this reference, so the convertor lives as long as the variable that prints
	// through it.
	ref<IConvertor> held(convertor);
	return [p, held](const BaseObject* o) { return o ? held->toText(p->valueIn(o)) : kNoObject; };
}

// The service's up or down duration (Service::updateDurations) as of now:
// worked out afresh at each use, so that the text never depends on when the
// caller last brought the object's durations up to date.
ValueText serviceDurationText(uint32_t Service::*duration)
{
	// Made once per variable and used again by each call; only the durations are worked out
	// afresh.
	ref<IConvertor> age(newAgeConvertor());
	return [age, duration](const BaseObject* o) -> std::string {
		if (!o)
			return kNoObject;
		const auto& service = static_cast<const Service&>(*o);
		// The object is const and may be shared, so updateDurations writes into this scratch
		// Service, which gets the status and the three times copied from the real one.
		Service current;
		current.status = service.status;
		current.timeSinceChanged = service.timeSinceChanged;
		current.timePrevUp = service.timePrevUp;
		current.timePrevDown = service.timePrevDown;
		current.updateDurations(uint32_t(zt::wallSeconds()));
		// The member pointer picks the up or the down duration of the scratch object. The
		// convertor takes the address of a field, as it does with valueIn elsewhere.
		return age->toText(&(current.*duration));
	};
}

// The separator goes in only once there is text before it: "" and "a" give "a", then "a" and "b"
// give "a, b" with the comma separator.
std::string joined(const std::string& text, const std::string& more, const char* separator)
{
	return text.empty() ? more : text + separator + more;
}

std::string nameIn(const MapServices* maps, TypeIndex target, uint32_t id)
{
	// A missing map and an id that names no object both end as an empty text, so a dangling
	// reference prints nothing rather than "?".
	AMsgMap* map = mapOf(maps, target);
	BaseObject* object = map ? map->find(id) : nullptr;
	return object ? object->name : "";
}

// The sys-name of the object a u32 id field (or each id of a list) names.
ValueText referenceText(const MapServices* maps, TypeIndex type, const char* field, TypeIndex target)
{
	const ObjectProperty* p = property(type, field);
	// The kind decides how the field's memory is read below. A field that is not a U32Array is
	// read as a single uint32_t, so only these two kinds may be passed in.
	bool list = p->kind == MsgKind::U32Array;
	return [=](const BaseObject* o) -> std::string {
		if (!o)
			return kNoObject;
		if (!list)
			return nameIn(maps, target, *static_cast<const uint32_t*>(p->valueIn(o)));
		std::string text;
		// The names come out in the order of the ids in the field, not sorted.
		for (uint32_t id : *static_cast<const std::vector<uint32_t>*>(p->valueIn(o)))
			text = joined(text, nameIn(maps, target, id), kCommaSeparator);
		return text;
	};
}

// The objects of another map that point at this one, each printed by show.
struct Related {
	TypeIndex type;
	const char* keyField;  // u32 id, or a list of ids that contains it
	// Null means that the status is not looked at and each object pointing here is listed.
	const char* statusField = nullptr;
	// Compared only when statusField is set.
	uint32_t status = 0;
	std::function<std::string(const BaseObject&)> show;
};

// One index per key field, shared by every list that reads it: a device's
// five service lists, a map's five device lists and each scope's two forms
// of its notes would each build, hold and keep up a copy of the same index.
class RelatedIndexes {
public:
	// Indexes are told apart by the address of the property, so callers share one when they pass
	// the same ObjectProperty. RelatedIndex keeps a reference to the key, which must therefore
	// outlive it.
	std::shared_ptr<RelatedIndex> of(const ObjectProperty& key)
	{
		// A key seen for the first time gets an empty entry here, and the reference lets the next
		// lines fill it in place.
		std::shared_ptr<RelatedIndex>& index = indexes_[&key];
		if (!index)
			index = std::make_shared<RelatedIndex>(key);
		return index;
	}

private:
	std::map<const ObjectProperty*, std::shared_ptr<RelatedIndex>> indexes_;
};

ValueText relatedText(const MapServices* maps, RelatedIndexes& indexes, Related related, bool column)
{
	const ObjectProperty* key = property(related.type, related.keyField);
	const ObjectProperty* status = related.statusField ? property(related.type, related.statusField) : nullptr;
	// The lambda below holds a share of the index. The index itself is built at the first read,
	// not here.
	std::shared_ptr<RelatedIndex> index = indexes.of(*key);
	return [=](const BaseObject* o) -> std::string {
		if (!o)
			return kNoObject;
		// The map is looked up at each use; should it be another one than last time, pointingAt
		// builds the index again for it.
		AMsgMap* map = mapOf(maps, related.type);
		if (!map)
			return {};
		std::string text;
		// The ids are a view into the index's own list, which the map's listener edits. Nothing in
		// this loop, show included, may add, remove or re-point objects of the map.
		for (uint32_t id : index->pointingAt(*map, o->id)) {
			BaseObject* r = map->find(id);
			// The status is read from the object now and is no part of the index, so a status
			// change needs no index work, and lists that differ only in status can share one
			// index.
			if (!r || (status && *static_cast<const uint32_t*>(status->valueIn(r)) != related.status))
				continue;
			text = joined(text, related.show(*r), column ? kColumnSeparator : kCommaSeparator);
		}
		return text;
	};
}

// Fills one scope through a chain of calls. The variables go straight into the VarScope and copy
// what they need, so the builder may be a temporary. The order of the calls is the order of the
// variables.
class ScopeBuilder {
public:
	ScopeBuilder(VarScope& scope, const char* name, TypeIndex type, const MapServices* maps,
		const std::vector<ref<TemplateVar>>& times)
		: scope_(scope), type_(type), maps_(maps)
	{
		scope_.name = name;
		// The scopes share the same time variables, whose names have no scope prefix. The
		// assignment replaces what the scope held, so it has to come before the first add().
		scope_.vars = times;
	}

	ScopeBuilder& add(const std::string& name, ValueText text)
	{
		// With scope "Device" and name "Status" the variable is called "Device.Status", the exact
		// text expected between the brackets. The constructor must have set scope_.name by then.
		scope_.vars.push_back(new TemplateVar(scope_.name + "." + name, std::move(text)));
		return *this;
	}
	ScopeBuilder& name() { return add("Name", nameText()); }
	// Each row is the name after the dot, then the field it prints.
	ScopeBuilder& fields(std::initializer_list<std::pair<const char*, const char*>> rows)
	{
		for (const auto& row : rows)
			add(row.first, fieldText(type_, row.second));
		return *this;
	}
	ScopeBuilder& converted(const char* name, const char* field, IConvertor* convertor)
	{
		return add(name, convertedText(type_, field, convertor));
	}
	ScopeBuilder& reference(const char* name, const char* field, TypeIndex target)
	{
		return add(name, referenceText(maps_, type_, field, target));
	}
	// An address, name or MAC list: its first element, comma list and column.
	ScopeBuilder& list3(const char* first, const char* comma, const char* column, const char* field,
		ListAdapter* (*adapter)(), IConvertor* (*element)())
	{
		// Each of the three convertors gets an adapter and an element convertor of its own, which
		// is why functions are passed in and not ready objects. Of the two flags the first asks
		// for a column and the second for the first element only.
		converted(first, field, newListConvertor(adapter(), element(), false, true));
		converted(comma, field, newListConvertor(adapter(), element(), false, false));
		return converted(column, field, newListConvertor(adapter(), element(), true, false));
	}
	ScopeBuilder& notes(RelatedIndexes& indexes)
	{
		// No status field, so each note whose objID is this object's id is listed. Both forms
		// below read the same index and differ in the separator.
		Related notes{TypeIndex::Note, "objID", nullptr, 0, [](const BaseObject& n) { return n.name; }};
		add("NotesCommaList", relatedText(maps_, indexes, notes, false));
		return add("NotesColumn", relatedText(maps_, indexes, notes, true));
	}

private:
	VarScope& scope_;
	TypeIndex type_;
	const MapServices* maps_;
};

// list3 takes plain functions without arguments that return an IConvertor*; these three give the
// factories that shape.
IConvertor* ipConvertor() { return newIpConvertor(); }
IConvertor* textConvertor() { return newTextConvertor(); }
IConvertor* macConvertor() { return newMacConvertor(); }

// The Service statuses of the device's status lists, and the device
// statuses of a network map's device lists.
const std::pair<const char*, uint32_t> kServiceStatusLists[] = {{"ServicesUnknown", 0}, {"ServicesUp", 1},
	{"ServicesUnstable", 4}, {"ServicesDown", 2}, {"ServicesAcked", 3}};
// The numbers do not match those of the services: 2 is down for a service but partially down for a
// device, and 3 is acked for a service but down for a device. The two tables cannot stand in for
// each other.
const std::pair<const char*, uint32_t> kDeviceStatusLists[] = {{"DevicesUnknown", 0}, {"DevicesUp", 1},
	{"DevicesPartiallyDown", 2}, {"DevicesDown", 3}, {"DevicesAcked", 4}};

}  // namespace

// Reads the first object of the configuration map, and works out the time anew at each call from
// the clock fields found there.
uint32_t configLocalSeconds(const MapServices& maps)
{
	AMsgMap* configs = maps.findMap(typeInterface(TypeIndex::ServerConfiguration)->number());
	auto* config = configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
	// Without a configuration, or before its clock is set, the wall clock serves as it is, with no
	// time zone offset added.
	if (!config || config->currentSeconds == 0)
		return static_cast<uint32_t>(zt::wallSeconds());
	// Unsigned 32-bit subtraction stays right when the millisecond counter wraps: from 4294967000
	// to 704 it gives 1000. That holds while less than 2^32 ms, about 49 days, have passed since
	// the fields were set.
	uint32_t sinceMs = static_cast<uint32_t>(zt::clock().monotonicMs()) - config->monotonicMs;
	// The leftover milliseconds are added before the division: 700 stored and 600 passed make
	// 1300, so one second more. Dividing the 600 alone would lose that second.
	uint32_t seconds = config->currentSeconds + (config->currentMSeconds + sinceMs) / 1000;
	return seconds + (config->timeZoneHistory.empty() ? 0 : config->timeZoneHistory.back());
}

TemplateVars::TemplateVars(const MapServices& maps, std::function<uint32_t()> localSeconds)
{
	// The variables keep this pointer, not a copy of the maps, so the maps must outlive them.
	const MapServices* m = &maps;
	std::vector<ref<TemplateVar>> times{
		new TemplateVar("Time",
			[localSeconds](const BaseObject*) {
				// One reading serves both arguments, so they cannot fall on two sides of a second.
				uint32_t now = localSeconds();
				return formatTime(now, now);
			}),
		new TemplateVar("TimeAndDate", [localSeconds](const BaseObject*) { return formatTime(localSeconds()); }),
	};
	// Held by the variables that read them, past this constructor.
	RelatedIndexes related;

	// A named builder, because the loop over the status lists has to add its variables between two
	// chains.
	ScopeBuilder d(device, "Device", TypeIndex::Device, m, times);
	d.name()
		.list3("FirstAddress", "AddressesCommaList", "AddressesColumn", "addresses", newU32ListAdapter, ipConvertor)
		.list3("FirstDnsName", "DnsNamesCommaList", "DnsNamesColumn", "dnsNames", newStringListAdapter, textConvertor)
		.fields({{"Lookup", "lookup"}, {"LookupInterval", "lookupInterval"}})
		.list3("FirstMacAddress", "MacAddressesCommaList", "MacAddressesColumn", "macs", newMacListAdapter,
			macConvertor)
		.fields({{"MacLookup", "macLookup"}, {"UserName", "user"}, {"Password", "pwd"}})
		.reference("Type", "typeID", TypeIndex::DeviceType)
		.fields({{"CustomField1", "customField1"}, {"CustomField2", "customField2"}, {"CustomField3", "customField3"},
			{"ServicesCount", "servicesCount"}, {"Status", "status"}});
	// These five variables differ only in the status they filter by; the index on deviceID is
	// shared between them.
	for (const auto& [name, status] : kServiceStatusLists)
		d.add(name,
			relatedText(m, related,
				Related{TypeIndex::Service, "deviceID", "status", status,
					[m](const BaseObject& s) {
						// A service is listed under the name of its probe. The cast holds because
						// Related names the Service type for this list.
						return nameIn(m, TypeIndex::Probe, static_cast<const Service&>(s).probeID);
					}},
				false));
	d.fields({{"ServicesUnknownCount", "servicesUnknown"}, {"ServicesUpCount", "servicesUp"},
				 {"ServicesUnstableCount", "servicesUnstable"}, {"ServicesDownCount", "servicesDown"},
				 {"ServicesAckedCount", "servicesAcked"}})
		.notes(related)
		.reference("NetMaps", "netMapIDs", TypeIndex::NetworkMap)
		.converted("Tal", "talmor", newBoolConvertor("yes", "no"))
		.fields(
			{{"TalVersion", "talVersion"}, {"TalArchitecture", "talArch"}, {"TalPackagesCommaList", "talPackages"}});

	ScopeBuilder(deviceType, "DeviceType", TypeIndex::DeviceType, m, times)
		.name()
		.fields({{"Url", "url"}})
		.notes(related);

	// There is no name() in this chain, so "[Service.Name]" is not a variable and expandObjectVars
	// leaves it in the text as it stands.
	ScopeBuilder(service, "Service", TypeIndex::Service, m, times)
		.fields({{"ProbeTimeout", "probeTimeout"}, {"ProbeInterval", "probeInterval"}, {"Status", "status"},
			{"ProblemDescription", "problemDescription"}})
		.converted("TimeSinceChanged", "timeSinceChanged", newAgeConvertor())
		.converted("TimeLastUp", "timeLastUp", newIntervalConvertor())
		.converted("TimeLastDown", "timeLastDown", newIntervalConvertor())
		.notes(related)
		.add("TimeUp", serviceDurationText(&Service::upDuration))
		.add("TimeDown", serviceDurationText(&Service::downDuration));

	ScopeBuilder(probe, "Probe", TypeIndex::Probe, m, times).name().fields({{"Type", "typeID"}}).notes(related);

	ScopeBuilder(network, "Network", TypeIndex::Network, m, times)
		.name()
		.converted("SubnetsCommaList", "subnets", newListConvertor(newRangeListAdapter(), newNetworkConvertor()))
		.converted("SubnetsColumn", "subnets", newListConvertor(newRangeListAdapter(), newNetworkConvertor(), true))
		.reference("NetMap", "netMapID", TypeIndex::NetworkMap)
		.notes(related);

	ScopeBuilder n(netMap, "NetMap", TypeIndex::NetworkMap, m, times);
	n.name().fields({{"Status", "status"}});
	// netMapIDs is a list, so a device that is on two maps appears in the lists of both.
	for (const auto& [name, status] : kDeviceStatusLists)
		n.add(name,
			relatedText(m, related,
				Related{TypeIndex::Device, "netMapIDs", "status", status,
					[](const BaseObject& device) { return device.name; }},
				false));
	n.fields({{"DevicesCount", "devicesCount"}, {"DevicesUnknownCount", "devicesUnknown"},
				 {"DevicesUpCount", "devicesUp"}, {"DevicesPartiallyDownCount", "devicesPartiallyDown"},
				 {"DevicesDownCount", "devicesDown"}, {"DevicesAckedCount", "devicesAcked"}})
		.notes(related);

	// The row's counters and rates print as the numbers they are, except the
	// octet rates, which read as bit rates.
	ScopeBuilder(snmpInterface, "Interface", TypeIndex::SnmpInterface, m, times)
		.name()
		.fields({{"Index", "ifIndex"}, {"Type", "type"}, {"Mtu", "mtu"}})
		.converted("Speed", "speed", newBitrateConvertor())
		.converted("PhysAddress", "physAddress", newPhysAddrConvertor())
		.fields({{"AdminStatus", "adminStatus"}, {"OperStatus", "operStatus"}})
		.converted("LastChange", "lastChange", newTimeTicksConvertor())
		.fields({{"InOctets", "inOctets"}, {"InUnicastPackets", "inUnicastPackets"},
			{"InNonUnicastPackets", "inNonUnicastPackets"}, {"InDiscards", "inDiscards"}, {"InErrors", "inErrors"},
			{"InUnknownProtos", "inUnknownProtos"}, {"OutOctets", "outOctets"},
			{"OutUnicastPackets", "outUnicastPackets"}, {"OutNonUnicastPackets", "outNonUnicastPackets"},
			{"OutDiscards", "outDiscards"}, {"OutErrors", "outErrors"}, {"OutQueueLen", "outQueueLen"}})
		.converted("MediaOid", "mediaOid", newSnmpOidConvertor())
		.converted("InBitRate", "inOctetsRate", newBitrateConvertor())
		.fields({{"InUnicastPacketsRate", "inUnicastPacketsRate"},
			{"InNonUnicastPacketsRate", "inNonUnicastPacketsRate"}, {"InDiscardsRate", "inDiscardsRate"},
			{"InErrorsRate", "inErrorsRate"}, {"InUnknownProtosRate", "inUnknownProtosRate"}})
		.converted("OutBitRate", "outOctetsRate", newBitrateConvertor())
		.fields({{"OutUnicastPacketsRate", "outUnicastPacketsRate"},
			{"OutNonUnicastPacketsRate", "outNonUnicastPacketsRate"}, {"OutDiscardsRate", "outDiscardsRate"},
			{"OutErrorsRate", "outErrorsRate"}});

	// Has the same scope name as the SNMP interface scope, so one text works for either kind of
	// interface. It has fewer variables: "[Interface.InErrors]", for one, stays unreplaced here.
	ScopeBuilder(talInterface, "Interface", TypeIndex::TalmorInterface, m, times)
		.name()
		.fields({{"Index", "sys-id"}, {"Type", "type"}, {"Mtu", "mtu"}})
		.converted("Speed", "speedBps", newBitrateConvertor())
		.converted("PhysAddress", "hwaddr", newListConvertor(newMacListAdapter(), newMacConvertor(), false, true))
		.converted("AdminStatus", "disabled", newBoolConvertor("disabled", "enabled"))
		.converted("OperStatus", "running", newBoolConvertor("up", "down"))
		.converted("InBitRate", "answRxB", newBitrateConvertor())
		.fields({{"InUnicastPacketsRate", "answRxP"}})
		.converted("OutBitRate", "answTxB", newBitrateConvertor())
		.fields({{"OutUnicastPacketsRate", "answTxP"}});
}

// Copies the text piece by piece into out and asks valueOf about each bracket pair. Each round
// moves at forward by at least one character, so the loop ends whatever valueOf answers.
std::string expandPlaceholders(const std::string& text, const PlaceholderValue& valueOf)
{
	std::string out;
	out.reserve(text.size());
	size_t at = 0;
	while (at < text.size()) {
		size_t open = text.find('[', at);
		// When there is no '[' the npos is passed on to close, so the single test below covers
		// both a missing '[' and a missing ']'.
		size_t close = open == std::string::npos ? open : text.find(']', open + 1);
		if (close == std::string::npos) {
			out.append(text, at, std::string::npos);
			break;
		}
		std::optional<std::string> value = valueOf(text.substr(open + 1, close - open - 1));
		if (!value) {
			// Only the '[' is copied and the search restarts right after it. In "[x
			// [Device.Name]]" the first try is "x [Device.Name", which is unknown; the second
			// finds "Device.Name", and a device sw1 gives "[x sw1]".
			out.append(text, at, open + 1 - at);
			at = open + 1;
			continue;
		}
		out.append(text, at, open - at);
		out += *value;
		// Continues behind the ']' of the source text. The value went only into out, so brackets
		// inside it are not looked at.
		at = close + 1;
	}
	return out;
}

std::string expandObjectVars(const VarScope& scope, const std::string& text, const BaseObject* object)
{
	return expandPlaceholders(text, [&](const std::string& name) -> std::optional<std::string> {
		// The names must match exactly, case included, and the first match wins.
		for (const ref<TemplateVar>& var : scope.vars)
			if (var->name == name)
				return var->valueText(object);
		// No value is not the same as an empty value: this keeps the brackets in the text, while
		// an empty string removes them.
		return std::nullopt;
	});
}

std::string expandLinkInterfaceVars(const TemplateVars& vars, const std::string& text, const LinkInterface& interface)
{
	if (interface.router)
		return expandObjectVars(vars.talInterface, text, interface.router.get());
	// The row may be null. Time and TimeAndDate still give the time then, since they ignore the
	// object.
	return expandObjectVars(vars.snmpInterface, text, interface.snmp.get());
}
