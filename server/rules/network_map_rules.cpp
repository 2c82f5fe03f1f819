// The default network map.
#include "server/rules/network_map_rules.h"

#include <cctype>
#include <string>

#include "server/netmap/map_counters.h"
#include "server/rules/config_rules.h"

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

constexpr uint32_t kNetMapCommandScan = 32;
constexpr uint32_t kNetMapCommandLayout = 33;
constexpr uint32_t kGridScale = 100;  // per cent

std::string configFieldName(const std::string& mapField)
{
	std::string name = "map" + mapField;
	name[3] = char(std::toupper(static_cast<unsigned char>(name[3])));
	return name;
}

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
	policies_.set_policy(kNetMapCommandScan, 128);
	policies_.set_policy(kNetMapCommandLayout, 128);
	if (size())
		return;
	ref<BaseObject> object(newObject());
	auto* local = static_cast<NetworkMap*>(object.get());
	local->name = kLocalMapName;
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
	map->devicesPartiallyDown = map->devicesDown = map->devicesAcked = 0;
	updateMapStatus(*map);
	return accept();
}
