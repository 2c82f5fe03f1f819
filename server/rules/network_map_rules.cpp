// The default network map.
#include "server/rules/network_map_rules.h"

#include <cctype>
#include <string>

#include "common/maps/neighbour_maps.h"
#include "common/msgmap/map_rules.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"
#include "server/netmap/element_placement.h"
#include "server/netmap/element_removal.h"
#include "server/netmap/map_counters.h"
#include "server/rules/config_rules.h"
#include "server/rules/network_map_element_rules.h"
#include "server/rules/service_refresh.h"

namespace {

// Network Map fields taken from the configuration field "map" + the same
// name capitalised (backgroundColor from mapBackgroundColor, ...).
const char* const kFromConfiguration[] = {
	"backgroundColor",
	"upColor",
	"downPartialColor",
	"downCompleteColor",
	"unknownColor",
	"ackedColor",
	"networkColor",
	"submapColor",
	"submapUpColor",
	"submapDownPartialColor",
	"submapDownCompleteColor",
	"submapAckedColor",
	"staticColor",
	"linkColor",
	"linkLabelColor",
	"linkFullColor",
	"deviceLabel",
	"deviceShape",
	"deviceFont",
	"networkLabel",
	"networkShape",
	"networkFont",
	"submapLabel",
	"submapShape",
	"submapFont",
	"staticShape",
	"staticFont",
	"linkLabel",
	"linkFont",
	"linkThickness",
};

constexpr uint32_t kGridScale = 100;  // per cent

// Puts the prefix in front and raises the letter after it, at index 3: "upColor" becomes
// "mapupColor" and then "mapUpColor". The cast is there because toupper is undefined for negative
// char values.
std::string configFieldName(const std::string& mapField)
{
	std::string name = "map" + mapField;
	name[3] = char(std::toupper(static_cast<unsigned char>(name[3])));
	return name;
}

// Finds both fields by name in the object descriptions and copies the value through its byte form.
// A name added to the list therefore needs a field of that name in NetworkMap and a "map"
// counterpart of the same size in ServerConfiguration, or the assertion fails.
void copyAppearance(NetworkMap& map, const ServerConfiguration& config)
{
	const ObjectInterface* mapType = map.getInterface();
	const ObjectInterface* configType = config.getInterface();
	for (const char* field : kFromConfiguration) {
		const ObjectProperty* to = mapType->findProperty(field);
		const ObjectProperty* from = configType->findProperty(configFieldName(field));
		WDX_ASSERT(to && from && to->size == from->size);
		to->fromBytes(&map, from->toBytes(&config));
	}
}

}  // namespace

// Every start: commands 32 and 33 need permission 128. Empty map: "Local",
// its colours, labels, shapes, fonts and link thickness copied from the
// configuration; with a "grid.png" in the file store, that file tiled as
// its background at 100 %.
void SrvNetMaps::init()
{
	// Set ahead of the size test below, since a start with stored maps returns there and would
	// otherwise leave the commands without their permission.
	policies_.set_policy(kDiscoverCommandStart, 128);
	policies_.set_policy(kDiscoverCommandStop, 128);
	// The configuration's own rule already has every service take a probe
	// setting again; here only the labels follow, after whoever followed before.
	if (auto* configs = dynamic_cast<SrvConfigurations*>(neighbourMap(this, TypeIndex::ServerConfiguration))) {
		// The former follower is kept, so that the new one can call it first and stop can put it
		// back.
		formerFollower_ = configs->followers.networkMaps;
		configs->followers.networkMaps = [this](bool probeSettingsChanged) {
			if (formerFollower_)
				formerFollower_(probeSettingsChanged);
			// The elements map is looked up at each configuration change, so it needn't exist yet
			// when this follower is installed.
			if (SrvNetworkMapElements* drawing = elements())
				for (BaseObject* map = next(nullptr); map; map = next(map))
					drawing->labels().refreshMap(map->id);
		};
	}
	// With one or more stored maps no default is made, even if none of them is the local one.
	if (size())
		return;
	ref<BaseObject> object(newObject());
	auto* local = static_cast<NetworkMap*>(object.get());
	local->name = kLocalMapName;
	// Without a configuration the map keeps the appearance newObject gave it.
	if (const ServerConfiguration* config = serverConfig(services()))
		copyAppearance(*local, *config);
	AMsgMap* files = services().findMap(typeInterface(TypeIndex::File)->number());
	if (const BaseObject* grid = files ? files->findByName(kGridImageName) : nullptr) {
		local->imageID = grid->id;
		local->imageScale = kGridScale;
		local->imageTile = true;
	}
	add(local);
}

zt::message SrvNetMaps::onLoad(NetworkMap* map)
{
	// The device elements count their devices anew as they load.
	map->devicesCount = map->devicesUnknown = map->devicesUp = 0;
	// Stored counts would be added to: a map saved with 5 devices would read 10 once its 5 device
	// elements had loaded.
	map->devicesPartiallyDown = map->devicesDown = map->devicesAcked = 0;
	// Comes after the zeroing, so that the status isn't worked out from the stored counts.
	updateMapStatus(*map);
	return accept();
}

void SrvNetMaps::stop()
{
	// The installed follower captures this map, so it must not stay behind in the configurations
	// map after the stop. If there was no follower before, an empty one is put back.
	if (auto* configs = dynamic_cast<SrvConfigurations*>(neighbourMap(this, TypeIndex::ServerConfiguration)))
		configs->followers.networkMaps = formerFollower_;
	formerFollower_ = nullptr;
	NetMaps::stop();
}

SrvNetworkMapElements* SrvNetMaps::elements() const
{
	// Null when the elements map is missing or of another class, so callers test the result.
	return dynamic_cast<SrvNetworkMapElements*>(neighbourMap(this, TypeIndex::NetworkMapElement));
}

namespace {

bool mapProbeSettingsDiffer(const NetworkMap& a, const NetworkMap& b)
{
	// These four settings are the ones a device's services take from their map. A new setting that
	// they inherit has to be compared here too, or a change to it won't reach them.
	return a.probeEnabled != b.probeEnabled || a.probeInterval != b.probeInterval || a.probeTimeout != b.probeTimeout ||
		a.probeDownCount != b.probeDownCount;
}

}  // namespace

zt::message SrvNetMaps::onSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap*)
{
	// Comes first, so a refused name refreshes neither labels nor services.
	zt::message refused = refuseDuplicateName(*this, map->name, map->id);
	if (zt::getError(refused))
		return refused;
	if (SrvNetworkMapElements* drawing = elements())
		drawing->labels().refreshMap(map->id);
	// Refreshing walks the elements of all maps, so it is done only when a probe setting really
	// changed and not for a new colour or name.
	if (mapProbeSettingsDiffer(*savedCopy, *map))
		refreshDevices(*map);
	return accept();
}

// Gathers the devices drawn on the map and then has their services take their settings again. A
// device that takes its settings from another map is refreshed too, and one drawn twice here is
// refreshed twice.
void SrvNetMaps::refreshDevices(const NetworkMap& map)
{
	AMsgMap* drawing = neighbourMap(this, TypeIndex::NetworkMapElement);
	AMsgMap* devices = neighbourMap(this, TypeIndex::Device);
	if (!drawing || !devices)
		return;
	// Refreshing waits until the walk is over, so whatever it changes can't upset the walk. The
	// references keep the devices alive until their turn.
	std::vector<ref<DeviceWork>> drawn;
	for (BaseObject* object = drawing->next(nullptr); object; object = drawing->next(object)) {
		auto* element = static_cast<NetworkMapElement*>(object);
		if (element->mapID != map.id || element->type != kItemElement || element->itemType != kDeviceItem)
			continue;
		// An item whose device isn't in the Devices map is left out.
		if (auto* device = dynamic_cast<DeviceWork*>(devices->find(element->itemID)))
			drawn.emplace_back(device);
	}
	for (ref<DeviceWork>& device : drawn)
		refreshServicesOf(*device);
}

zt::message SrvNetMaps::onRemove(NetworkMap* map, NetworkMap*)
{
	if (AMsgMap* drawing = neighbourMap(this, TypeIndex::NetworkMapElement))
		removeElementsOfMap(*drawing, map->id);
	AMsgMap* discoveries = neighbourMap(this, TypeIndex::DiscoverInfo);
	// Collected first, because next(o) needs o to be in the map still. With no discoveries map the
	// list stays empty, so the removal loop never touches the null pointer.
	std::vector<ref<BaseObject>> leaving;
	for (BaseObject* o = discoveries ? discoveries->next(nullptr) : nullptr; o; o = discoveries->next(o))
		if (static_cast<DiscoverInfo*>(o)->netMapID == map->id)
			leaving.emplace_back(o);
	for (ref<BaseObject>& discovery : leaving) {
		// The reference in the list keeps the discovery alive between the removal and afterRemove.
		discoveries->removeObj(discovery.get());
		discoveries->afterRemove(discovery.get());
	}
	return accept();
}
