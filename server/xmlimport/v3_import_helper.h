// V3ImportHelper: what an XML export of an older version holds besides the
// current object types. It keeps the legacy records (outages, round-robin
// series, data sources), the owners of the older object lists and the element
// nodes held back until every other object is in, and at the end turns them
// into outage rows, chart rows, Data Sources and elements of the maps.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "server/xmlimport/legacy_types.h"
#include "server/xmlimport/named_once_warnings.h"
#include "server/xmlimport/xml_node.h"

class AMsgMap;
class BaseObject;
class MapDirectory;
class ServerDatabase;

class V3ImportHelper : public RefObject {
public:
	// Registers the legacy types in the registry in force. Rows go into
	// database's open write transaction; maps are looked up in maps.
	V3ImportHelper(ServerDatabase& database, MapDirectory& maps);

	// One object node of the export, as the import reads it.
	void take(const ref<XmlNode>& node);
	// Creates the held-back elements and converts the legacy records; then
	// forgets it all. Runs once; later calls (and later nodes) do nothing.
	void convert();
	// Why an object could not be stored ("an object too large to store:
	// ..."), the first such; "" while every object was. The import has then
	// failed: the object is not in its map.
	const std::string& refusal() const { return refusal_; }
	// Objects of the export left out, each with its reason in the log: of a
	// type this server has not, refused by their map (an id taken already),
	// a File whose content could not be written or whose path leaves the
	// files folder, a Data Source whose id is in use.
	uint64_t droppedObjects() const { return dropped_; }

private:
	enum ElementKind { kNetworkMapElement, kPanelElement, kChartLine, kAddressListEntry, kElementKinds };

	template <class Legacy>
	void keepLegacy(std::map<uint32_t, ref<Legacy>>& records, const XmlNode& node);
	void loadObject(const ref<XmlNode>& node, uint32_t type);
	// Sets object's fields from node; a field its type does not know (one
	// since removed, or a stray) is dropped with a warning, once per type
	// and field name in the import, for the first kUnknownNameWarnings
	// names; the values past those are counted, and told of at the end.
	// False when a content the object carries could not be written.
	bool parseFields(BaseObject* object, const XmlNode& node);
	// An object of a type this server has no map for: told once per type,
	// as the fields.
	void dropUnknownType(uint32_t type);
	// Refuses an object of kind (a type number, or the element of one with
	// none); warning is told for the first of each kind, within the bound.
	void drop(const std::string& kind, const std::string& warning);
	void tellUntold();
	bool holdBack(const ref<XmlNode>& node);
	void loadAndStore(AMsgMap& map, BaseObject* object);
	void createHeldBack();
	std::map<uint32_t, uint32_t> deviceNetworkMaps();
	void writeOutages();
	void writeChartValues();
	void addDataSources();
	uint32_t registerStatement(const std::string& sql);
	AMsgMap* mapOfType(uint32_t number);

	ServerDatabase& database_;
	MapDirectory& maps_;
	bool converted_ = false;
	std::string refusal_;
	static constexpr size_t kUnknownNameWarnings = 100;
	NamedOnceWarnings unknownFields_{kUnknownNameWarnings};  // "<type name>.<field name>"
	NamedOnceWarnings unknownTypes_{kUnknownNameWarnings};   // type numbers, "<element>" of none
	uint64_t dropped_ = 0;
	std::map<uint32_t, ref<LegacyOutage>> outages_;
	std::map<uint32_t, ref<LegacyRoundRobinData>> series_;
	std::map<uint32_t, ref<LegacyDataSource>> sources_;
	std::map<uint32_t, uint32_t> listOwners_;  // older object list id -> owner id
	std::vector<ref<XmlNode>> heldBack_[kElementKinds];
};
