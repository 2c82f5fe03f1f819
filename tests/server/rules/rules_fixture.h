// A server's maps for the rules' tests: the catalogue built with the server's
// map classes on a recording looper, started (loadAll) and restarted from the
// rows the last start stored, with the system service answering or silent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/maps/address_list_maps.h"
#include "common/maps/catalogue.h"
#include "common/maps/chart_maps.h"
#include "common/maps/config_maps.h"
#include "common/maps/device_maps.h"
#include "common/maps/network_maps.h"
#include "common/maps/rule_maps.h"
#include "server/discovery/discover_infos_map.h"
#include "server/rules/config_rules.h"
#include "server/rules/server_maps.h"
#include "server/syslog/traffic_counters.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"
#include "tests/support/map_numbers.h"

namespace rulestest {

// The message key of a field of a schema type.
inline uint32_t key(TypeIndex type, const char* field)
{
	const ObjectProperty* p = typeInterface(type)->findProperty(field);
	EXPECT_NE(p, nullptr) << field;
	return p ? p->key : 0;
}

class ServerHooks : public MapCatalogueHooks {
public:
	AMsgMap* replaceMap(uint32_t typeNumber) override
	{
		if (AMsgMap* own = substitute ? substitute(typeNumber) : nullptr)
			return own;
		AMsgMap* map = makeDiscoveryMap(typeNumber);
		return map ? map : makeServerMap(typeNumber);
	}
	void mapRegistered(uint32_t typeNumber, AMsgMap* map) override
	{
		if (typeNumber != kServerConfigurationType)
			return;
		auto* configs = static_cast<SrvConfigurations*>(map);
		if (systemQuery)
			configs->systemQuery = systemQuery;
		configs->followers = followers;
	}
	// None: the map's own query, which finds no bus on the recording looper.
	SrvConfigurations::SystemQuery systemQuery;
	ConfigFollowers followers;
	// A test's own class for a map, before the server's; none: the server's.
	std::function<AMsgMap*(uint32_t typeNumber)> substitute;
};

class RulesTest : public maptest::MapTest {
protected:
	~RulesTest() override { stopServer(); }

	// Builds the maps; start() then loads them from the rows kept so far.
	void build()
	{
		ids = std::make_unique<zt::Allocator>(kFirstSharedId, kLastSharedId);
		MapServices services = mapServices;
		services.sharedIds = ids.get();
		services.traffic = &traffic;
		catalogue = std::make_unique<MapCatalogue>(&looper, &hooks, services);
	}
	// build, the stored rows into their maps, loadAll: one start of the server.
	void start()
	{
		build();
		loadRows();
		catalogue->loadAll();
	}
	void loadRows()
	{
		rows.forEach([&](uint32_t id, const zt::message& row) {
			auto to = row.get<std::vector<uint32_t>>(zt::SYS_TO);
			if (AMsgMap* map = to.size() == 1 ? catalogue->findMap(to[0]) : nullptr)
				map->loadRow(id, row);
		});
	}
	void stopServer()
	{
		if (catalogue)
			catalogue->teardown();
		catalogue.reset();
		ids.reset();
	}
	void restart()
	{
		stopServer();
		start();
	}

	AMsgMap* map(uint32_t number) { return catalogue->findMap(number); }
	template <class T>
	T* first(uint32_t number)
	{
		return static_cast<T*>(map(number)->next(nullptr));
	}
	template <class T>
	T* named(uint32_t number, const std::string& name)
	{
		return static_cast<T*>(map(number)->findByName(name));
	}
	std::vector<std::string> names(uint32_t number)
	{
		std::vector<std::string> out;
		AMsgMap* m = map(number);
		for (BaseObject* o = m->next(nullptr); o; o = m->next(o))
			out.push_back(o->name);
		return out;
	}
	ServerConfiguration* config() { return first<ServerConfiguration>(kServerConfigurationType); }

	// A client's request through the looper, with all permission bits.
	zt::message call(uint32_t number, uint32_t command, const zt::message& fields = {})
	{
		return looper.call({number}, command, fields);
	}

	maptest::RecordingLooper looper;  // outlives the maps
	ServerHooks hooks;
	TrafficCounters traffic;  // this server's, as a Server holds them
	std::unique_ptr<zt::Allocator> ids;
	std::unique_ptr<MapCatalogue> catalogue;
};

// Type numbers of the maps the tests read.
using namespace mapnumbers;

}  // namespace rulestest
