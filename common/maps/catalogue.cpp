// The catalogue of the server's maps: which class serves which type, in the
// order they are built. Later maps look earlier ones up, so the order is fixed.
#include "common/maps/catalogue.h"

#include <algorithm>
#include <iterator>

#include "base/object/check.h"
#include "base/schema/type_numbers.h"
#include "common/maps/address_list_maps.h"
#include "common/maps/chart_maps.h"
#include "common/maps/config_maps.h"
#include "common/maps/device_maps.h"
#include "common/maps/log_entries.h"
#include "common/maps/mac_mappings.h"
#include "common/maps/network_maps.h"
#include "common/maps/panels.h"
#include "common/maps/rule_maps.h"
#include "common/maps/snmp_maps.h"
#include "platform/courier/lstream.h"

namespace {

using MapFactory = AMsgMap* (*)();

template <class M>
AMsgMap* make()
{
	return new M;
}

// Every map after the root, in the order of construction.
const MapFactory kCatalogue[] = {
	make<HistoryActions>,
	make<ServerConfigurations>,
	make<SnmpProfiles>,
	make<Agents>,
	make<SyslogRules>,
	make<SnmpTrapRules>,
	make<Tools>,
	make<Files>,
	make<Versions>,
	make<DeviceGroups>,
	make<LogEntries>,
	make<Notes>,
	make<AddressLists>,
	make<AddressListEntrys>,
	make<NetMaps>,
	make<DiscoverInfos>,
	make<Probes>,
	make<DeviceTypes>,
	make<Devices>,
	make<Networks>,
	make<Links>,
	make<LinkTypes>,
	make<Services>,
	make<RemoteActions>,
	make<Notifications>,
	make<Panels>,
	make<PanelElements>,
	make<Functions>,
	make<SnmpInterfaces>,
	make<SnmpIps>,
	make<SnmpRoutes>,
	make<SnmpArps>,
	make<SnmpBridgeFdbEntrys>,
	make<SnmpStorages>,
	make<SnmpCpus>,
	make<SnmpWirelessStations>,
	make<SnmpRegistrationTableEntrys>,
	make<SnmpQueues>,
	make<SnmpDhcpLeases>,
	make<MibNodes>,
	make<MibModules>,
	make<DataSources>,
	make<Charts>,
	make<ChartLines>,
	make<NetworkMapElements>,
	make<MacMappings>,
};
static_assert(std::size(kCatalogue) == 46, "46 typed maps besides the root");

// The type number a map serves, read from an object it makes (before it is
// registered its id is not yet set).
uint32_t servedType(AMsgMap& map)
{
	ref<BaseObject> probe(map.newObject());
	return probe ? probe->getInterface()->number() : BADID;
}

ref<AMsgMap> replaced(MapCatalogueHooks& hooks, ref<AMsgMap> map)
{
	uint32_t type = servedType(*map);
	ref<AMsgMap> replacement(hooks.replaceMap(type));
	if (!replacement)
		return map;
	WDX_ASSERT(servedType(*replacement) == type);
	return replacement;
}

}  // namespace

// Needs the registry (Common) in force. Its services are the given ones
// with itself as the map directory (and as the settings when none are
// given), the root's undo state as the undo recorder and the Notes map as
// the note remover; it builds the maps in
// catalogue order, each handed those services and registered at once;
// maps go on looper (none: on no looper).
// The hooks, when given, are consulted during construction only.
MapCatalogue::MapCatalogue(zt::Looper* looper, MapCatalogueHooks* hooks, const MapServices& given)
	: services_(given), root_(new Handlers(looper))
{
	services_.directory = this;
	ownSettings_ = !services_.settings;
	if (ownSettings_)
		services_.settings = this;
	services_.undoRecorder = &root_->undoState();
	root_->setServices(services_);
	root_->addHandler(root_.get());
	for (MapFactory factory : kCatalogue) {
		ref<AMsgMap> map(factory());
		if (hooks)
			map = replaced(*hooks, std::move(map));
		map->setServices(services_);
		root_->addHandler(map.get());
		if (hooks)
			hooks->mapRegistered(map->id, map.get());
	}
	root_->setHistory(historyActions());
	services_.noteRemover = notes();
}

MapCatalogue::~MapCatalogue()
{
	if (isBuilt())
		teardown();
}

// Finishes loading (AMsgMap::loadAll, which runs each map's init): the
// Server Configurations map first, then the root's list of maps in order.
void MapCatalogue::loadAll()
{
	if (AMsgMap* config = findMap(kServerConfigurationType))
		config->loadAll();
	// A copy: init may not change the list, but the walk must not depend on it.
	std::vector<ref<AMsgMap>> maps = root_->maps();
	for (ref<AMsgMap>& map : maps)
		map->loadAll();
}

// Every map but the root is stopped, emptied (by type number) and handed
// the standalone services, the catalogue's own services (directory, undo
// recorder, note remover) are unset, the root lets go
// of its maps and is emptied; it must then be held by this catalogue
// alone (a fatal check otherwise), and is released.
void MapCatalogue::teardown()
{
	if (!isBuilt())
		return;
	for (BaseObject* o = root_->next(nullptr); o; o = root_->next(o)) {
		auto* map = static_cast<AMsgMap*>(o);
		if (map == root_.get())
			continue;
		map->stop();
		map->clear();
		// A map still held elsewhere outlives these services.
		map->setServices(standaloneMapServices());
	}

	root_->setHistory(nullptr);
	services_.noteRemover = nullptr;
	services_.undoRecorder = nullptr;
	services_.directory = nullptr;
	if (ownSettings_)
		services_.settings = nullptr;

	root_->clearMaps();
	root_->clear();
	// Anything still holding the root holds maps it reaches: a leak at best.
	if (root_->refCount() != 1) {
		zt::logError({}, "handlers refcnt: " + std::to_string(root_->refCount()));
		WDX_ASSERT(root_->refCount() == 1);
	}
	root_.reset();
}

AMsgMap* MapCatalogue::findMap(uint32_t number) { return root_ ? root_->find(number) : nullptr; }

uint32_t MapCatalogue::undoQueueSize() const
{
	AMsgMap* configs = root_ ? root_->find(kServerConfigurationType) : nullptr;
	auto* config = configs ? static_cast<const ServerConfiguration*>(configs->next(nullptr)) : nullptr;
	// A store written before the maximum was refused may hold more.
	return config ? std::min(config->undoQueueSize, kMaxUndoQueueSize) : kDefaultUndoQueueSize;
}

template <class M>
M* MapCatalogue::mapAs(TypeIndex type) const
{
	return root_ ? dynamic_cast<M*>(root_->find(typeNumberOf(type))) : nullptr;
}

HistoryActions* MapCatalogue::historyActions() const { return mapAs<HistoryActions>(TypeIndex::HistoryAction); }
LogEntries* MapCatalogue::logEntries() const { return mapAs<LogEntries>(TypeIndex::LogEntry); }
Notes* MapCatalogue::notes() const { return mapAs<Notes>(TypeIndex::Note); }
Panels* MapCatalogue::panels() const { return mapAs<Panels>(TypeIndex::Panel); }
PanelElements* MapCatalogue::panelElements() const { return mapAs<PanelElements>(TypeIndex::PanelElement); }
MacMappings* MapCatalogue::macMappings() const { return mapAs<MacMappings>(TypeIndex::MacMapping); }
