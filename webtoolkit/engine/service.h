// Service: what answers one HTTP request of the toolkit, chosen by the query
// parameter "serviceId"; and the process-wide registry the services live in.
#pragma once

#include "webtoolkit/core/object.h"

#include <map>
#include <shared_mutex>
#include <string>

namespace ovk {

class Connection;

class Service : public SyncRefCount {
public:
	virtual std::string getClassName() const { return "Service"; }
	// -1: replies are not cached; any other value makes the servlet send
	// caching headers.
	virtual int getVersion() const { return -1; }
	virtual void service(Reference<Connection>& connection) = 0;
	virtual std::string getId() const = 0;
};

// Lookups run on request threads while a new servlet may register its set,
// so the map is locked, and a lookup hands out a counted reference.
class ServiceRegistry : public SyncRefCount {
public:
	static ServiceRegistry* getInstance();
	virtual std::string getClassName() const { return "ServiceRegistry"; }
	// Replaces a service registered under the same id.
	void registerService(Service* service);
	Reference<Service> getService(const std::string& id) const;

private:
	mutable std::shared_mutex lock_;
	std::map<std::string, Reference<Service>> services_;
};

namespace serviceregistry {
void registerService(Service* service);
Reference<Service> getService(const std::string& id);
}  // namespace serviceregistry

}  // namespace ovk
