#include "platform/talmord/router_services.h"

#include "platform/bedrock/paths.h"
#include "platform/courier/paging.h"
#include "platform/talmord/file_store.h"
#include "platform/talmord/management_port.h"
#include "platform/talmord/router_objects.h"
#include "platform/talmord/system_service.h"
#include "platform/wire/router_tables_wire.h"

namespace talmord {

namespace {

// Ids count from 1 in configuration order, and every package shows the router's own version.
std::map<uint32_t, zt::message> packageItems(const RouterConfig& config)
{
	std::map<uint32_t, zt::message> items;
	uint32_t id = 0;
	for (const RouterPackage& package : config.packages) {
		zt::message item;
		item.insert(zt::OBJ_ID, ++id);
		item.insert(kPackageName, package.name);
		item.insert(kPackageVersion, config.version);
		item.insert(kPackageBundle, package.bundle);
		items[id] = item;
	}
	return items;
}

// The table is built anew for each request. As the configuration copy does not change, an id names
// the same package on every page, and a continue id from an earlier page stays valid. A request
// without one starts from BADID.
zt::message packagePage(const RouterConfig& config, const zt::message& request)
{
	return zt::getAllPage(packageItems(config), request.get<uint32_t>(zt::OBJ_CONTINUE, zt::BADID),
		request.get<uint32_t>(zt::OBJ_LIMIT));
}

class PackagesHandler : public zt::Handler {
public:
	explicit PackagesHandler(RouterConfig config) : config_(std::move(config)) {}
	// The start and count arguments are left unused: packagePage reads both from the request, as
	// it must for the root command, which is given only the request and the command.
	zt::message cmdGetAll(const zt::message& request, uint32_t, uint32_t) override
	{
		return packagePage(config_, request);
	}

private:
	RouterConfig config_;
};

// The DHCP server's leases at [23, 1], from the configuration.
class LeasesHandler : public zt::Handler {
public:
	// The table is filled once here, so the handler keeps no reference to the configured leases.
	explicit LeasesHandler(const std::vector<RouterLease>& leases)
	{
		uint32_t id = 0;
		for (const RouterLease& lease : leases) {
			zt::message item;
			item.insert(zt::OBJ_ID, ++id);
			item.insert(kLeaseAddress, zt::Be32{lease.address.be32()});
			// The MAC address goes out as its raw bytes in a string, not as text with colons.
			item.insert(kLeaseMac, std::string(lease.mac.bytes().begin(), lease.mac.bytes().end()));
			items_[id] = item;
		}
	}
	zt::message cmdGetAll(const zt::message& request, uint32_t, uint32_t) override
	{
		return zt::getAllPage(items_, request.get<uint32_t>(zt::OBJ_CONTINUE, zt::BADID),
			request.get<uint32_t>(zt::OBJ_LIMIT));
	}

private:
	std::map<uint32_t, zt::message> items_;
};

// [24, 2] with the router's own identity over what the host shows.
class RouterResources : public zt::Handler {
public:
	RouterResources(RouterConfig config, std::string store) : config_(std::move(config)), store_(std::move(store)) {}
	zt::message cmdGet(const zt::message&) override
	{
		// The host's record comes first so that the configured values replace its own; with an
		// empty arch the host's architecture stays.
		zt::message record = hostResources(store_);
		record.insert(kResVersion, config_.version);
		record.insert(kResBoard, config_.board);
		if (!config_.arch.empty())
			record.insert(kResArch, config_.arch);
		return record;
	}

private:
	RouterConfig config_;
	std::string store_;
};

}  // namespace

std::vector<std::unique_ptr<ServiceHost>> routerServices(const RouterConfig& config, int listener,
	const std::string& store)
{
	std::vector<std::unique_ptr<ServiceHost>> services;
	// The install functions capture copies, because config and store are references to the
	// caller's objects and may not live as long as the functions do.
	services.push_back(std::make_unique<ServiceHost>(kSystemService, [config, store](ServiceLooper& l) {
		l.rootCommand = systemCommand;
		l.adopt(kResources, std::make_unique<RouterResources>(config, store));
		if (!config.packagesAtOldPath)
			l.adopt(kPackages, std::make_unique<PackagesHandler>(config));
	}));
	if (config.packagesAtOldPath)
		services.push_back(std::make_unique<ServiceHost>(kOldPackageService, [config](ServiceLooper& l) {
			// At the old place the list is asked of the service number itself, so a root command
			// serves it instead of an adopted handler. Commands other than get-all give nullopt,
			// meaning not handled here.
			l.rootCommand = [config](const zt::message& request, uint32_t command) -> std::optional<zt::message> {
				if (command != zt::CMD_GETALL)
					return std::nullopt;
				return packagePage(config, request);
			};
		}));
	// The files live in kFileStoreFolder below the platform root; the store argument only serves
	// the resource record above.
	services.push_back(std::make_unique<ServiceHost>(kFileService, [](ServiceLooper& l) {
		l.adopt(kFileStore, std::make_unique<FileStoreHandler>(zt::platformPath(kFileStoreFolder)));
	}));
	services.push_back(std::make_unique<ServiceHost>(kDhcpService,
		[config](ServiceLooper& l) { l.adopt(kLeases, std::make_unique<LeasesHandler>(config.leases)); }));
	services.push_back(std::make_unique<ServiceHost>(kGenericService, [config](ServiceLooper& l) {
		l.adopt(kObjectList, std::make_unique<ObjectListHandler>(config.objects));
		l.adopt(kValues, std::make_unique<ValuesHandler>(config.valueName));
	}));
	ManagementAccount account{config.user, config.password};
	// Only the descriptor's number is captured, which does not duplicate the listening socket.
	services.push_back(std::make_unique<ServiceHost>(kLoginService,
		[listener, account](ServiceLooper& l) { installManagementPort(l, listener, account); }));
	return services;
}

}  // namespace talmord
