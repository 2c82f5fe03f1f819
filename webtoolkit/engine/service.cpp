#include "webtoolkit/engine/service.h"

#include <mutex>

namespace ovk {

ServiceRegistry* ServiceRegistry::getInstance()
{
	// Kept for the life of the process: services may be looked up until the
	// last request thread ends.
	static ServiceRegistry* instance = [] {
		auto* registry = new ServiceRegistry();
		registry->addRef();
		return registry;
	}();
	return instance;
}

void ServiceRegistry::registerService(Service* service)
{
	if (!service)
		return;
	Reference<Service> kept = service;
	Reference<Service> replaced;
	{
		std::unique_lock lock(lock_);
		Reference<Service>& entry = services_[service->getId()];
		replaced = std::move(entry);
		entry = kept;
	}
	// The replaced service goes outside the lock.
}

Reference<Service> ServiceRegistry::getService(const std::string& id) const
{
	std::shared_lock lock(lock_);
	auto it = services_.find(id);
	return it == services_.end() ? Reference<Service>() : it->second;
}

namespace serviceregistry {

void registerService(Service* service) { ServiceRegistry::getInstance()->registerService(service); }

Reference<Service> getService(const std::string& id) { return ServiceRegistry::getInstance()->getService(id); }

}  // namespace serviceregistry

}  // namespace ovk
