// MapCatalogue: builds the server's 47 object maps in their fixed order,
// registers each with the root map (and so on the looper at [103, type
// number]), owns the services it hands each map, and tears them all down again.
// It builds maps only; the server's other handlers are not its business.
#pragma once

#include <cstdint>
#include <vector>

#include "common/maps/handlers.h"
#include "common/msgmap/map_services.h"

class LogEntries;
class MacMappings;
class Notes;
class PanelElements;
class Panels;

// What the layer above may add while the catalogue builds: the server puts
// its own map classes (with their rules) in place of the catalogue's, and
// registers its other handlers between maps where their order matters.
class MapCatalogueHooks {
public:
	virtual ~MapCatalogueHooks() = default;
	// A map of the caller's class, serving the same type number, or null to keep the catalogue's own.
	virtual AMsgMap* replaceMap(uint32_t /*typeNumber*/) { return nullptr; }
	// Called once each map is registered, in catalogue order.
	virtual void mapRegistered(uint32_t /*typeNumber*/, AMsgMap* /*map*/) {}
};

// The catalogue is also the maps' settings, read from the Server
// Configuration object it holds, unless the caller gives settings of its own.
class MapCatalogue : public MapDirectory, public ServerSettings {
public:
	// Builds the maps in catalogue order on looper, each handed the catalogue's services; needs the registry.
	explicit MapCatalogue(zt::Looper* looper = nullptr, MapCatalogueHooks* hooks = nullptr,
		const MapServices& given = {});
	// Tears down what is still built.
	~MapCatalogue() override;
	MapCatalogue(const MapCatalogue&) = delete;
	MapCatalogue& operator=(const MapCatalogue&) = delete;

	// Finishes loading: the Server Configurations map first, then the others in order.
	void loadAll();

	// Stops, empties and lets go of every map; the root must then be held by the catalogue alone.
	void teardown();
	bool isBuilt() const { return root_ != nullptr; }

	// The registered map of a type number; none after teardown.
	AMsgMap* findMap(uint32_t number) override;
	// The configuration's undoQueueSize; kDefaultUndoQueueSize while there is none.
	uint32_t undoQueueSize() const override;
	Handlers* root() const { return root_.get(); }
	HistoryActions* historyActions() const;
	// What the maps call; the server sets its row store here, a test its own.
	MapServices& services() { return services_; }
	LogEntries* logEntries() const;
	Notes* notes() const;
	Panels* panels() const;
	PanelElements* panelElements() const;
	MacMappings* macMappings() const;

private:
	template <class M>
	M* mapAs(TypeIndex type) const;

	MapServices services_;      // outlives the maps: declared before them
	bool ownSettings_ = false;  // services_.settings is this catalogue
	ref<Handlers> root_;
};
