// The server object: construction, the database, the maps and handlers in
// their fixed order, start and clean-up.
#include "server/core/server.h"

#include <cstdio>

#include "base/object/check.h"
#include "base/schema/config_types.h"
#include "base/schema/type_numbers.h"
#include "common/maps/log_entries.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/lstream.h"
#include "platform/wire/router_tables_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/core/statics.h"
#include "server/core/store_loader.h"
#include "server/datasource/data_sources.h"
#include "server/datasource/function_sources.h"
#include "server/db/database.h"
#include "server/dbchart/chart_manager.h"
#include "server/discovery/discover_infos_map.h"
#include "server/history/history_tables.h"
#include "server/link/device_forwarder.h"
#include "server/link/device_links.h"
#include "server/link/request_channel.h"
#include "server/link/router_handlers.h"
#include "server/link/srv_connection.h"
#include "server/link/tal_handlers.h"
#include "server/log/source_log.h"
#include "server/monitor/monitor_hooks.h"
#include "server/rules/config_rules.h"
#include "server/rules/device_rules.h"
#include "server/rules/function_rules.h"
#include "server/rules/link_rules.h"
#include "server/rules/notification_rules.h"
#include "server/rules/server_maps.h"
#include "server/snmp/server_snmp.h"

namespace {

// How long the router's own address table may take to answer.
constexpr uint32_t kRouterAddressesTimeoutMs = 3000;

using zt::LogLevel;

}  // namespace

Server::Server(zt::Looper& looper, Progress progress)
	: looper_(looper), progress_(std::move(progress)), sharedIds_(kFirstSharedId, kLastSharedId)
{
	database_ = std::make_unique<ServerDatabase>(&looper_);
	database_->setStatusReporter([this](const std::string& text) {
		if (progress_)
			progress_(text);
	});
	history_ = std::make_unique<HistoryTables>(*database_);
	requests_ = new RequestChannel(new SrvConnection(looper_));
	monitor_ = std::make_unique<ServerMonitorHooks>(MonitorServerParts{[this] { return requests_.get(); },
		[this] { return history_ ? &history_->outages().outages() : nullptr; },
		[this] { return snmp_ ? &snmp_->oidGetter() : nullptr; },
		[this] { return snmp_ ? snmp_->mibNodes() : nullptr; }, [this] { return snmp_ ? &snmp_->sender() : nullptr; }});
}

Server::~Server()
{
	if (catalogue_ || (database_ && database_->isOpen()))
		cleanup();
	localAddresses_.reset();
	requests_ = nullptr;
	talMirrors_.reset();
	talHandlers_.reset();
	forwarder_.reset();
	history_.reset();
	charts_ = nullptr;
	rows_.reset();
	database_.reset();
}

bool Server::openDb(const std::string& dataDir)
{
	if (!database_->open(dataDir))
		return false;
	if (database_->foundSchemaVersion() != 0 && database_->configDb()->exec(databaseSchemaIfMissing()) != SQLITE_OK) {
		sayServer(LogLevel::Error, "cannot create missing tables");
		database_->close();
		return false;
	}
	rows_ = std::make_unique<DatabaseRowStore>(*database_);
	// The data sources chart through the manager, which the maps need built.
	charts_ = new ChartManager(*database_, 0, &looper_);
	catalogue_ = std::make_unique<MapCatalogue>(&looper_, this,
		MapServices{.sharedIds = &sharedIds_,
			.rows = rows_.get(),
			.outages = &history_->outages().outages(),
			.monitor = monitor_.get(),
			.traffic = &traffic_});
	// The engine's notifier and evaluator are the ones this server's maps set.
	monitor_->serve(&catalogue_->services());
	snmp_ = std::make_unique<ServerSnmp>(*requests_, catalogue_->services());
	history_->prepareQueries();
	history_->attachCharts(*charts_);
	return true;
}

AMsgMap* Server::replaceMap(uint32_t typeNumber)
{
	if (AMsgMap* map = makeDiscoveryMap(typeNumber))
		return map;
	if (AMsgMap* map = makeServerMap(typeNumber))
		return map;
	if (typeNumber == typeNumberOf(TypeIndex::DataSource))
		return new SrvDataSources(*charts_,
			std::make_unique<FunctionSources>([this](uint32_t device, const std::string& code) {
				SrvFunctions* functions = catalogue_ ? SrvFunctions::of(catalogue_->services()) : nullptr;
				return functions ? functions->compileExpression(device, BADID, code) : ref<CompiledExpr>();
			}));
	return nullptr;
}

template <class M, void (Server::*wire)(M&)>
void Server::wireAs(AMsgMap& map)
{
	if (auto* typed = dynamic_cast<M*>(&map))
		(this->*wire)(*typed);
}

void Server::mapRegistered(uint32_t typeNumber, AMsgMap* map)
{
	// What the server wires once a map is registered: the map's links to the
	// server, and the server's handlers that must come after that map.
	static const struct {
		TypeIndex type;
		void (Server::*wire)(AMsgMap& map);
	} kWiring[] = {
		{TypeIndex::Device, &Server::wireAs<SrvDevices, &Server::wireDevices>},
		{TypeIndex::Service, &Server::wireServices},
		{TypeIndex::Notification, &Server::wireAs<SrvNotifications, &Server::wireNotifications>},
		{TypeIndex::Function, &Server::wireAs<SrvFunctions, &Server::wireFunctions>},
		{TypeIndex::Function, &Server::addChartHandlers},
		{TypeIndex::MacMapping, &Server::wireMacMappings},
		{TypeIndex::Link, &Server::wireAs<SrvLinks, &Server::wireLinks>},
	};
	for (const auto& row : kWiring)
		if (typeNumberOf(row.type) == typeNumber)
			(this->*row.wire)(*map);
}

void Server::wireDevices(SrvDevices& devices)
{
	devices.links().setServerChannel([this] { return requests_.get(); });
}

void Server::wireServices(AMsgMap&)
{
	looper_.addHandler(HANDLER_OUTAGES, &history_->outages());
	history_->outages().getPolicies().set_policy(1, kOutagesClearPolicy);
}

void Server::wireNotifications(SrvNotifications& notifications) { notifications.setEventsLog(&eventsLog()); }

void Server::wireFunctions(SrvFunctions& functions) { functions.calcServices().setRequests(requests_.get()); }

void Server::addChartHandlers(AMsgMap&)
{
	for (uint32_t period = 0; period < kChartPeriodCount; period++)
		looper_.addHandler(HistoryTables::chartHandler(period), &history_->chart(period));
}

void Server::wireMacMappings(AMsgMap&)
{
	auto links = [this] { return deviceLinks(); };
	forwarder_ = std::make_unique<DeviceForwarder>(links);
	looper_.addHandler(HANDLER_DEVICE_FORWARD, forwarder_.get());
	talHandlers_ = std::make_unique<TalHandlers>(TalHandlers::Kind::Objects, links);
	talMirrors_ = std::make_unique<TalHandlers>(TalHandlers::Kind::Values, links);
	talMirrors_->setSibling(talHandlers_.get());
	looper_.addHandler(HANDLER_TAL_HANDLERS, talHandlers_.get());
	looper_.addHandler(HANDLER_TAL_MIRRORS, talMirrors_.get());
}

// Links mastered by a managed router read its interfaces over its management link.
void Server::wireLinks(SrvLinks& links)
{
	links.setRouterChannels([this](uint32_t deviceId) { return managementChannelOf(deviceId); });
}

bool Server::load()
{
	uint32_t version = database_->configDb()->getPragmaValueInt("user_version");
	if (version == DB::kPragmaFailed) {
		sayServer(LogLevel::Error, "get schema version failed");
		return false;
	}
	if (version == 1)
		return migrateOldObjects(*database_, *catalogue_, progress_);
	return loadStoredObjects(*database_, *catalogue_, progress_);
}

void Server::start()
{
	progress_("");
	sayServer(LogLevel::Debug, "start");
	SrvFunctions* functions = SrvFunctions::of(catalogue_->services());
	// Before any map makes a default, which takes the first free id.
	if (functions && builtinFunctionIds_)
		functions->reserveBuiltinIds(*builtinFunctionIds_);
	if (AMsgMap* configs = catalogue_->findMap(kServerConfigurationType)) {
		// Its loading starts the statistics sampler the map owns.
		configs->loadAll();
		// The chart manager was built before the configuration loaded: it
		// takes the time of its last run from there, and stores each run's.
		charts_->setLastMaintenanceTime(getConfig()->lastChartMaintenanceTime);
		charts_->setStoreMaintenanceTime([this](uint32_t seconds) {
			AMsgMap* configs = findMap(kServerConfigurationType);
			if (!configs || !configs->size())
				return;
			getConfig()->lastChartMaintenanceTime = seconds;
			configChanged(catalogue_->services(), getConfig());
		});
	}
	std::vector<ref<AMsgMap>> list = catalogue_->root()->maps();
	for (ref<AMsgMap>& map : list)
		map->loadAll();
	catalogue_->root()->clearMaps();
	if (auto* sources = dynamic_cast<SrvDataSources*>(catalogue_->findMap(typeNumberOf(TypeIndex::DataSource))))
		sources->applyAll();
	database_->startCommitTimer();
	readLocalAddresses();
	// A managed router answers tal_command() and its own MAC tables over its
	// management link while that link is up.
	snmp_->setManagementChannel(
		[this](const Device& device) { return ref<RequestChannel>(managementChannelOf(device.id)); });
	snmp_->start();
	if (functions) {
		if (builtinFunctionIds_)
			*builtinFunctionIds_ = functions->builtinIds();
		functions->calcServices().setOidSource(&snmp_->oidSource());
		functions->calcServices().setManagementChannel(
			[this](const RefObject& device) { return managementChannelOf(static_cast<const BaseObject&>(device).id); });
	}
	started_ = true;
}

DeviceLinks* Server::deviceLinks() const
{
	auto* devices = dynamic_cast<SrvDevices*>(findMap(typeNumberOf(TypeIndex::Device)));
	return devices ? &devices->links() : nullptr;
}

RequestChannel* Server::managementChannelOf(uint32_t deviceId) const
{
	DeviceLinks* links = deviceLinks();
	return links ? links->channelOf(deviceId) : nullptr;
}

void Server::readLocalAddresses()
{
	// Through the looper itself: the reply inbox takes only the channel's replies.
	localAddresses_ = std::make_unique<zt::FullReget>(&looper_, talmord::kAddressesPath, zt::CMD_GETALL,
		kRouterAddressesTimeoutMs, [this](bool ok, std::vector<zt::message> items, const zt::message&) {
			if (!ok || !catalogue_)
				return;
			// (address, mask) pairs: discovery takes a scanned range within one
			// of them for the local network, with that mask.
			std::vector<uint32_t> addresses;
			for (const zt::message& item : items) {
				if (!item.has(talmord::kAddrAddress) || !item.has(talmord::kAddrNetmask))
					continue;
				for (uint32_t key : {talmord::kAddrAddress, talmord::kAddrNetmask})
					addresses.push_back(item.get<zt::Be32>(key).value);
			}
			ServerConfiguration* config = getConfig();
			if (addresses == config->localAddrs)
				return;
			config->localAddrs = addresses;
			configChanged(catalogue_->services(), config, ConfigChange::NotStored);
		});
	localAddresses_->start();
}

ServerConfiguration* Server::getConfig()
{
	AMsgMap* configs = findMap(kServerConfigurationType);
	WDX_ASSERT(configs);
	WDX_ASSERT(configs->size());
	return static_cast<ServerConfiguration*>(configs->next(nullptr));
}

void Server::logEvent(const std::string& text)
{
	if (LogEntries* log = catalogue_ ? catalogue_->logEntries() : nullptr)
		log->addEntry(text);
}

int Server::dbFailure() const
{
	if (!database_ || !database_->isOpen())
		return 0;
	if (int code = database_->configThread()->failure())
		return code;
	return database_->selectThread()->failure();
}

void Server::cleanup()
{
	eventsLog() << "Wardex going to stop" << std::endl;
	started_ = false;
	localAddresses_.reset();
	// Handlers leave the looper as they are destroyed.
	forwarder_.reset();
	if (SrvFunctions* functions = catalogue_ ? SrvFunctions::of(catalogue_->services()) : nullptr)
		functions->calcServices().setOidSource(nullptr);
	// Before the maps: the SNMP side holds the catalogue's services.
	snmp_.reset();
	if (catalogue_) {
		catalogue_->teardown();
		monitor_->serve(nullptr);
		catalogue_.reset();
	}
	talMirrors_.reset();
	talHandlers_.reset();
	// After the maps: requests they still held are cancelled, not answered.
	requests_ = nullptr;
	history_.reset();
	charts_ = nullptr;
	if (database_->isOpen()) {
		progress_("closing db");
		database_->close();
	}
}
