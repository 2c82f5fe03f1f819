// ServiceWork: a Service as the server probes it. It schedules its probe on
// a one-shot timer, turns each result into the service's status (unknown,
// up, unstable, down, acked), feeds its data source and the outage history,
// keeps its device's counters and starts the notifications of a change.
// Main thread only; clocks and the random source are the process's.
#pragma once

#include <cstdint>
#include <string>

#include "base/schema/device_types.h"
#include "platform/courier/runner.h"
#include "server/datasource/data_sources.h"
#include "server/monitor/probe_runner.h"

class AMsgMap;
class DeviceStatusFollower;
class DeviceWork;
class ServerConfiguration;

// The maps and settings beside a Services map that each service works with.
// A load finds them once for all its rows, and remembers the device the last
// row named: a device's services are stored one after the other.
struct ServiceSurroundings {
	AMsgMap* devices = nullptr;
	AMsgMap* probes = nullptr;
	AMsgMap* networkMaps = nullptr;
	SrvDataSources* sources = nullptr;
	const ServerConfiguration* config = nullptr;
	// The network maps' counter of devices by status, found once: a load
	// changes the status of nearly every device.
	DeviceStatusFollower* statusFollower = nullptr;
	DeviceWork* lastDevice = nullptr;

	static ServiceSurroundings of(const AMsgMap* services);
	// The device of that id in devices; the last one found is taken again
	// without a search, so the surroundings last one load (no device leaves
	// while services load).
	DeviceWork* device(uint32_t id);
};

// Commands of the Services map for one service (OBJ_ID names it), and of the
// Devices map for every service of a device.
constexpr uint32_t SERVICE_CMD_REPROBE = 3;
constexpr uint32_t SERVICE_CMD_ACKNOWLEDGE = 4;
constexpr uint32_t SERVICE_CMD_UNACKNOWLEDGE = 5;

constexpr const char* kLocalProblemText = "could not probe because of local problem";
constexpr const char* kReprobingText = "reprobing";
// The chart's mark of a failed probe.
constexpr double kNoValue = 1.7976931348623157e308;

class ServiceWork : public Service {
public:
	explicit ServiceWork(AMsgMap* services = nullptr);
	~ServiceWork() override;

	// The effective enabled flag, interval, timeout and down count: the
	// service's, else the device's, else its first map's, else the server's.
	// around: the maps and configuration found already (none: found now).
	void updateProbeSettings(const ServiceSurroundings* around = nullptr);
	// (Re)starts probing, at once or after a random part of the interval;
	// false when the service cannot be probed now.
	bool scheduleProbe(bool delayed, const ServiceSurroundings* around = nullptr);
	void startProbe();
	void onProbeResult(const ProbeResult& result);
	// The consequences of a status change; status holds the new status.
	void setStatus(uint32_t oldStatus);
	void stopProbing();
	void acknowledge();
	void unacknowledge();
	// After a change of the settings the service inherits.
	void refreshSettings();
	// Reprobe, acknowledge (when not acked) and unacknowledge (when acked);
	// false for another command.
	static bool isServiceCommand(uint32_t command);
	bool runCommand(uint32_t command);
	// One probe at once; "reprobing" when it started.
	void reprobe();
	void clearRuntimeRefs();
	// device and probe from deviceID and probeID.
	void resolveLinks();
	void resolveLinks(ServiceSurroundings& around);
	// A set named another device or probe: the service leaves its device's
	// counts for newDevice's (none: it waits unattached) and is probed at
	// once with what it now names; unknown when it cannot be probed.
	void relink(DeviceWork* newDevice, Probe* newProbe);
	// Drops every runtime reference, the device's included.
	void clearRuntime();
	void reportChanged(bool store);
	// The service's data source: its own (a clone when another owns it), or a
	// new one named like the service; sources: the Data Sources map found
	// already.
	void bindDataSource();
	void bindDataSource(SrvDataSources* sources);
	// Removes the service's data source from the Data Sources map.
	void dropDataSource();

	AMsgMap* servicesMap;
	ref<DeviceWork> device;
	ref<Probe> probe;
	ref<DataSourceWork> dataSource;
	ref<ProbeRunner> runner;
	zt::Timer probeTimer;
	uint32_t probeStartSeconds = 0;
	bool effectiveEnabled = true;
	uint32_t effectiveInterval = 0;  // seconds
	uint32_t effectiveTimeout = 0;   // seconds
	uint32_t effectiveDownCount = 0;

private:
	// status and problem text set, then setStatus with the status before.
	void changeStatus(uint32_t newStatus, const std::string& problem);
	void recordFailure(const ProbeResult& result, bool& changed);
	void recordSuccess(const ProbeResult& result, bool& changed);
	void feedChart(double value);
	void notifyChange(uint32_t oldStatus);
};

// Every service of the map re-evaluates the settings it inherits.
void refreshServiceSettings(AMsgMap* services);

// "<probe name> @ <device name>", each part only when present.
std::string serviceDisplayName(const ServiceWork& service);
// The unit of the probe's value: a kind that reports a function's value
// has it in functionUnit; every other reports seconds ("s").
std::string serviceUnitText(const ServiceWork& service);
