// Server: everything of a running server in one object: the database and its
// row store, the shared id allocator, the map catalogue with the server's
// own map classes, the history tables, the chart manager, the reply inbox and
// request channel, the router handlers and the datagram traffic counters. The
// application object builds it, opens and loads it, starts it, and cleans it
// up; the handlers it registers stay behind the looper's gates until then.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/maps/catalogue.h"
#include "platform/courier/allocator.h"
#include "platform/courier/full_reget.h"
#include "platform/courier/looper.h"
#include "server/syslog/traffic_counters.h"

class ChartManager;
class DatabaseRowStore;
class DeviceLinks;
class HistoryTables;
class ServerMonitorHooks;
class RequestChannel;
class DeviceForwarder;
class TalHandlers;
class ServerConfiguration;
class ServerDatabase;
class ServerSnmp;
class SrvDevices;
class SrvFunctions;
class SrvLinks;
class SrvNotifications;

class Server : public MapCatalogueHooks {
public:
	using Progress = std::function<void(const std::string& text)>;

	// Builds the request channel over the server's own connection, which
	// sends through the reply inbox (handler 7), and the monitor hooks of
	// this server alone. The maps come with openDb, drawing their ids from
	// this server's shared id allocator and reaching the hooks through their
	// services.
	Server(zt::Looper& looper, Progress progress);
	~Server() override;
	Server(const Server&) = delete;
	Server& operator=(const Server&) = delete;

	// Opens dataDir/wardex.db (tables the file lacks are created), installs
	// its row store, builds the chart manager, the maps and the other
	// handlers and prepares the history tables' queries. False when the
	// database cannot be opened (then nothing else is built).
	bool openDb(const std::string& dataDir);
	// Reads the stored objects by the file's schema version (1: converted).
	// False when they cannot be read.
	bool load();
	// After a successful load: the configuration and every map finish
	// loading (defaults included), the commit tick,
	// the router's own addresses.
	void start();
	bool started() const { return started_; }
	// Where the built-in functions' ids are kept between this process's
	// servers: start reserves those ids before any map loads and writes
	// the new ones back. None: the built-ins take the first free ids.
	void keepBuiltinFunctionIdsIn(std::map<std::string, uint32_t>* ids) { builtinFunctionIds_ = ids; }
	// Stops every map, releases maps and handlers and closes the database
	// (flushing the last writes).
	void cleanup();

	// SQLite code of the first failed database worker ("config" first); 0.
	int dbFailure() const;
	// The Server Configuration object (fatal check when there is none).
	ServerConfiguration* getConfig();
	// A Log Entry with text (nothing before the maps exist).
	void logEvent(const std::string& text);

	ServerDatabase* database() const { return database_.get(); }
	MapCatalogue* catalogue() const { return catalogue_.get(); }
	AMsgMap* findMap(uint32_t number) const { return catalogue_ ? catalogue_->findMap(number) : nullptr; }
	ChartManager* charts() const { return charts_.get(); }
	HistoryTables* history() const { return history_.get(); }
	// The channel of every request the server sends on the bus (none after
	// cleanup).
	RequestChannel* requests() const { return requests_.get(); }
	// The SNMP side (refresher, oid() reads, MAC poll); none before openDb.
	ServerSnmp* snmp() const { return snmp_.get(); }
	// What this server's datagram sockets sent and received.
	const TrafficCounters& traffic() const { return traffic_; }
	zt::Looper& looper() { return looper_; }

	// MapCatalogueHooks: the server's map classes, and the handlers that go
	// between maps.
	AMsgMap* replaceMap(uint32_t typeNumber) override;
	void mapRegistered(uint32_t typeNumber, AMsgMap* map) override;

private:
	// What mapRegistered wires once the map of each type is registered.
	void wireDevices(SrvDevices& devices);
	void wireServices(AMsgMap& services);
	void wireNotifications(SrvNotifications& notifications);
	void wireFunctions(SrvFunctions& functions);
	void addChartHandlers(AMsgMap& functions);
	void wireMacMappings(AMsgMap& mappings);
	void wireLinks(SrvLinks& links);
	// Calls wire with map as the server's class M, which replaceMap built for
	// its type; a map of another class has nothing to wire.
	template <class M, void (Server::*wire)(M&)>
	void wireAs(AMsgMap& map);
	void readLocalAddresses();
	// The management links of the Devices map, nullptr before it is registered.
	DeviceLinks* deviceLinks() const;
	// A managed router's management link while it is up, else nullptr.
	RequestChannel* managementChannelOf(uint32_t deviceId) const;

	zt::Looper& looper_;
	Progress progress_;
	zt::Allocator sharedIds_;
	std::unique_ptr<ServerDatabase> database_;
	std::unique_ptr<DatabaseRowStore> rows_;
	ref<ChartManager> charts_;
	std::unique_ptr<HistoryTables> history_;
	ref<RequestChannel> requests_;
	std::unique_ptr<ServerMonitorHooks> monitor_;  // outlives the catalogue that holds it
	TrafficCounters traffic_;                      // outlives the sockets the catalogue's maps hold
	std::unique_ptr<MapCatalogue> catalogue_;
	std::unique_ptr<ServerSnmp> snmp_;
	std::unique_ptr<DeviceForwarder> forwarder_;
	std::unique_ptr<TalHandlers> talHandlers_;
	std::unique_ptr<TalHandlers> talMirrors_;
	std::unique_ptr<zt::FullReget> localAddresses_;
	std::map<std::string, uint32_t>* builtinFunctionIds_ = nullptr;
	bool started_ = false;
};
