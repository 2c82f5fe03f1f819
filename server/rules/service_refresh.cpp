// The services of a device re-evaluating the probe settings they inherit.
#include "server/rules/service_refresh.h"

#include <vector>

#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"

void refreshServicesOf(DeviceWork& device)
{
	// A copy: a service may leave while it reschedules.
	std::vector<ref<ServiceWork>> services = device.services;
	for (ref<ServiceWork>& service : services)
		service->refreshSettings();
}
