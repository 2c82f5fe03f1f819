// The legacy records and held-back elements of an older XML export, and their
// conversion into rows and objects of the current store.
#include "server/xmlimport/v3_import_helper.h"

#include "base/object/check.h"
#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/file_content.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/lstream.h"
#include "server/db/database.h"
#include "server/files/server_files.h"
#include "server/xmlimport/legacy_conversion.h"
#include "server/xmlimport/xml_value.h"

namespace {

constexpr uint32_t kObjectListType = 1;  // the older version's object lists

using zt::LogLevel;

void sayV3Import(LogLevel level, const std::string& text) { zt::logLine(level, {}, "V3ImportHelper: " + text); }

// The element kinds held back, in the order they are created at the end,
// with the field that names their owner.
struct HeldBackKind {
	const char* strippedName;
	TypeIndex type;
	const char* ownerField;
};
const HeldBackKind kHeldBackKinds[] = {
	{"NetworkMapElement", TypeIndex::NetworkMapElement, "mapID"},
	{"PanelElement", TypeIndex::PanelElement, "panelID"},
	{"ChartLine", TypeIndex::ChartLine, "chartID"},
	{"AddressListEntry", TypeIndex::AddressListEntry, "listID"},
};

uint32_t typeNumber(TypeIndex index) { return typeInterface(index)->number(); }

}  // namespace

V3ImportHelper::V3ImportHelper(ServerDatabase& database, MapDirectory& maps) : database_(database), maps_(maps)
{
	registerLegacyTypes(*ObjectBase::current());
}

AMsgMap* V3ImportHelper::mapOfType(uint32_t number) { return maps_.findMap(number); }

template <class Legacy>
void V3ImportHelper::keepLegacy(std::map<uint32_t, ref<Legacy>>& records, const XmlNode& node)
{
	ref<Legacy> record(new Legacy);
	parseXmlValue(*record->getInterface(), record.get(), node);
	records[record->id] = record;  // a later record of the same id replaces it
}

void V3ImportHelper::take(const ref<XmlNode>& node)
{
	if (converted_ || !node)
		return;
	// An element of no type cannot be made into anything: it is refused and
	// told of like one of a type this server has no handler for.
	if (!node->findAttribute("sys-type")) {
		const std::string element = "<" + node->attribute(kStrippedTypeAttribute) + ">";
		drop(element, element + " has no sys-type: such elements in this import are dropped");
		return;
	}
	uint32_t type = node->attributeNumber("sys-type");
	switch (type) {
	case kLegacyOutageType:
		keepLegacy(outages_, *node);
		return;
	case kLegacyRoundRobinType:
		keepLegacy(series_, *node);
		return;
	case kLegacyDataSourceType:
		keepLegacy(sources_, *node);
		return;
	case kObjectListType:
		// An object list of the older version: only its owner is of use. It
		// is no object of the current store (the root map would take it for
		// a map of its own).
		listOwners_[node->attributeNumber("sys-id")] = parseDecimal(node->attribute("ownerID")).value_or(0);
		return;
	default:
		loadObject(node, type);
		return;
	}
}

void V3ImportHelper::loadObject(const ref<XmlNode>& node, uint32_t type)
{
	AMsgMap* map = mapOfType(type);
	// Elements numbered by the older list they were in have no map of that
	// number: they wait for the end like those of a map that makes none.
	if (!map) {
		if (!holdBack(node))
			dropUnknownType(type);
		return;
	}
	ref<BaseObject> object(map->newObject());
	if (!object) {
		if (!holdBack(node))
			dropUnknownType(type);
		return;
	}
	// A File whose content could not be written (its name leads out of the
	// files folder) is left out: the store would name a file it has not.
	if (!parseFields(object.get(), *node)) {
		dropped_++;
		return;
	}
	// A File with or without content passes the store's gate: one named out
	// of the files folder would be read, shown and moved as the server's own.
	if (auto* files = dynamic_cast<SrvFiles*>(map)) {
		if (std::optional<std::string> refusal = files->pathRefusal(*static_cast<File*>(object.get()))) {
			sayV3Import(LogLevel::Warning,
				objectPrefix(object.get()) + "refused: its path leaves the files folder: " + *refusal);
			dropped_++;
			return;
		}
	}
	loadAndStore(*map, object.get());
}

void V3ImportHelper::dropUnknownType(uint32_t type)
{
	const std::string number = std::to_string(type);
	drop(number, "no handler: " + number + ": its objects in this import are dropped");
}

void V3ImportHelper::drop(const std::string& kind, const std::string& warning)
{
	dropped_++;
	if (unknownTypes_.tellFirst(kind))
		sayV3Import(LogLevel::Warning, warning);
}

bool V3ImportHelper::parseFields(BaseObject* object, const XmlNode& node)
{
	const ObjectInterface& type = *object->getInterface();
	const FilesFolder& files = Common::current()->filesFolder();
	const uint64_t refusedBefore = files.refusedWrites();
	parseXmlValue(type, object, node);
	for (const auto& [field, text] : node.attributes()) {
		if (field == "sys-type" || field == kStrippedTypeAttribute || type.findProperty(field))
			continue;
		if (unknownFields_.tellFirst(type.name() + "." + field))
			sayV3Import(LogLevel::Warning,
				type.name() + " has no field " + field + ": its values in this import are dropped");
	}
	return files.refusedWrites() == refusedBefore;
}

void V3ImportHelper::tellUntold()
{
	if (uint64_t values = unknownFields_.takeUntold())
		sayV3Import(LogLevel::Warning,
			"... and " + std::to_string(values) +
				" more values of fields their types do not have, not named above: dropped in this import");
	if (uint64_t objects = unknownTypes_.takeUntold())
		sayV3Import(LogLevel::Warning,
			"... and " + std::to_string(objects) +
				" more objects of types this server has no handler for, or of none, not named above: dropped in "
				"this import");
}

// An object whose row the store could not take is refused, never loaded:
// the map would hold it without its row.
void V3ImportHelper::loadAndStore(AMsgMap& map, BaseObject* object)
{
	if (object->isStored() && !map.rowFits(object)) {
		if (refusal_.empty())
			refusal_ = "an object too large to store: " + object->describe() + " takes more than the " +
				std::to_string(kMaxRowBytes) + " bytes of an object's row";
		return;
	}
	// A refusal (an id another object has) is logged by the map.
	if (!map.loadAndStore(object))
		dropped_++;
}

bool V3ImportHelper::holdBack(const ref<XmlNode>& node)
{
	std::string stripped = node->attribute(kStrippedTypeAttribute);
	for (size_t kind = 0; kind < kElementKinds; kind++) {
		if (stripped == kHeldBackKinds[kind].strippedName) {
			heldBack_[kind].push_back(node);
			return true;
		}
	}
	return false;
}

void V3ImportHelper::createHeldBack()
{
	for (size_t kind = 0; kind < kElementKinds; kind++) {
		const HeldBackKind& k = kHeldBackKinds[kind];
		AMsgMap* map = mapOfType(typeNumber(k.type));
		for (size_t i = 0; i < heldBack_[kind].size(); i++) {
			const ref<XmlNode>& node = heldBack_[kind][i];
			ref<BaseObject> object(map ? map->newObject() : nullptr);
			if (!object) {
				sayV3Import(LogLevel::Warning, std::string("no handler for ") + k.strippedName);
				dropped_ += heldBack_[kind].size() - i;
				break;
			}
			const ObjectInterface* iface = object->getInterface();
			parseFields(object.get(), *node);
			auto owner = listOwners_.find(node->attributeNumber("sys-type"));
			const ObjectProperty* ownerField = iface->findProperty(k.ownerField);
			WDX_ASSERT(ownerField != nullptr && ownerField->type == PROP_ID);
			*static_cast<uint32_t*>(ownerField->valueIn(object.get())) = owner == listOwners_.end() ? 0 : owner->second;
			loadAndStore(*map, object.get());
		}
	}
}

std::map<uint32_t, uint32_t> V3ImportHelper::deviceNetworkMaps()
{
	std::map<uint32_t, uint32_t> mapOfDevice;
	AMsgMap* networkMaps = mapOfType(typeNumber(TypeIndex::NetworkMap));
	AMsgMap* elements = mapOfType(typeNumber(TypeIndex::NetworkMapElement));
	if (!networkMaps || !elements)
		return mapOfDevice;
	constexpr uint32_t kItem = 0, kDevice = 0;  // element type and item type
	for (BaseObject* m = networkMaps->next(nullptr); m; m = networkMaps->next(m)) {
		for (BaseObject* o = elements->nextById(nullptr); o; o = elements->nextById(o)) {
			auto* e = dynamic_cast<NetworkMapElement*>(o);
			if (e && e->mapID == m->id && e->type == kItem && e->itemType == kDevice)
				mapOfDevice[e->itemID] = m->id;
		}
	}
	return mapOfDevice;
}

uint32_t V3ImportHelper::registerStatement(const std::string& sql)
{
	return database_.configDb()->registerStatement(sql);
}

void V3ImportHelper::writeOutages()
{
	DBTransaction* write = database_.writeTransaction();
	if (!write || outages_.empty())
		return;
	std::map<uint32_t, uint32_t> mapOfDevice = deviceNetworkMaps();
	// Two outages of one service in the same second share a key; a plain
	// insert would fail the one commit that holds the whole import. The
	// first one is kept.
	uint32_t insert = registerStatement(
		"INSERT OR IGNORE INTO outages VALUES((?4 << 32) + ?1, ?1, ?2, ?3, ?4, ?5, ?6);");
	OutageRow row;
	for (const auto& [id, outage] : outages_) {
		auto found = mapOfDevice.find(outage->deviceID);
		row.serviceID = outage->serviceID;
		row.deviceID = outage->deviceID;
		row.mapID = found == mapOfDevice.end() ? BADID : found->second;
		row.time = outage->time;
		row.status = outage->status;
		row.duration = outage->duration;
		DBTransaction::addStatement(write->params, uint8_t(insert), dbprog::kNoOutput);
		DBTransaction::bindObject(write->params, row);
	}
}

void V3ImportHelper::writeChartValues()
{
	DBTransaction* write = database_.writeTransaction();
	if (!write || sources_.empty())
		return;
	ChartValueRow row;
	for (const LegacyPeriod& period : kLegacyPeriods) {
		uint32_t insert = registerStatement(
			std::string("INSERT OR REPLACE INTO chart_values_") + period.table + " VALUES(?1, ?2);");
		for (const auto& [sourceId, source] : sources_) {
			for (uint32_t dataId : source->dataIDs) {
				auto series = series_.find(dataId);
				if (series == series_.end() || series->second->interval != period.legacyInterval)
					continue;
				for (const LegacyChartRow& r : legacySeriesRows(*source, *series->second, period.rowLength)) {
					row.key = ChartValueRow::keyOf(sourceId, r.time);
					row.value = r.value;
					DBTransaction::addStatement(write->params, uint8_t(insert), dbprog::kNoOutput);
					DBTransaction::bindObject(write->params, row);
				}
			}
		}
	}
}

void V3ImportHelper::addDataSources()
{
	AMsgMap* sources = mapOfType(typeNumber(TypeIndex::DataSource));
	AMsgMap* profiles = mapOfType(typeNumber(TypeIndex::SnmpProfile));
	if (!sources)
		return;
	for (const auto& [id, legacy] : sources_) {
		// The server's add takes the id as given: one in use would make two
		// objects of one id.
		if (id == BADID || sources->allocator().isAllocated(id)) {
			sayV3Import(LogLevel::Warning, "data source id in use: " + std::to_string(id));
			dropped_++;
			continue;
		}
		ref<BaseObject> object(sources->newObject());
		auto* source = dynamic_cast<DataSource*>(object.get());
		if (!source)
			return;
		BaseObject* profile = profiles ? profiles->find(legacy->snmpProfileID) : nullptr;
		convertLegacySource(*legacy, profile ? &profile->name : nullptr, *source);
		sources->add(source);
	}
}

void V3ImportHelper::convert()
{
	if (converted_)
		return;
	converted_ = true;
	sayV3Import(LogLevel::Info, "outages: " + std::to_string(outages_.size()));
	sayV3Import(LogLevel::Info, "rrdatas: " + std::to_string(series_.size()));
	sayV3Import(LogLevel::Info, "sources: " + std::to_string(sources_.size()));
	// The held-back elements come first: the outages take each device's
	// network map from the elements.
	createHeldBack();
	writeOutages();
	writeChartValues();
	addDataSources();
	outages_.clear();
	series_.clear();
	sources_.clear();
	listOwners_.clear();
	for (auto& list : heldBack_)
		list.clear();
	tellUntold();
}
