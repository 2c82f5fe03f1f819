// The Services map of the server: every service is a ServiceWork, attached
// to its device and probed from the moment it is loaded or added; its data
// source follows its history flag.
#pragma once

#include "common/maps/device_maps.h"
#include "server/monitor/service_work.h"

constexpr const char* kServiceWithoutDeviceText = "service without device not allowed";
constexpr const char* kServiceWithoutProbeText = "service without probe not allowed";
constexpr const char* kDuplicateServiceText = "already have such service";

class SrvServices : public Services {
public:
	BaseObject* newObject() override;
	// Finds the maps beside this one for the rows of the load it starts.
	void init() override;
	// A service has no name of its own: it is named by its probe and device,
	// quoted, with its id: Service "ping @ dev1" (#20101) added.
	std::string logName(const BaseObject& object) const override;
	zt::message onLoad(Service* service) override;
	zt::message onAdd(Service* service, Service* successor) override;
	void onAdded(Service* service) override;
	zt::message onSet(Service* savedCopy, Service* service, Service* successor) override;
	void onRemoved(Service* service) override;
	zt::message onCommand(Service* service, uint32_t command, const zt::message& request) override;
	void stop() override;

protected:
	void clearRuntimeRefs(Service* service) override;

private:
	// What the load's rows share: the maps beside and the last device found.
	ServiceSurroundings loading_;
};
