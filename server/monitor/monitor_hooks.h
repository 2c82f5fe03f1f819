// MonitorHooks: what the monitoring engine asks of the rest of the server:
// the bus requests of its probes, its SNMP reads, the outage history, the
// notifications of status changes, the evaluation of function probes and its
// random source. Each server owns its hooks (ServerMonitorHooks) and hands
// them down in its maps' services; a service, device, runner or discovery
// reaches them through the map it belongs to, never through the process.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class AMsgMap;
class Device;
class Outages;
class PlainObjectList;
class SnmpOidGetter;
class SnmpSender;
class Probe;
class RequestChannel;
class Service;
struct MapServices;

// What a status change would tell: built when the change happens, run at
// once or held until a parent of the device shows it is reachable.
class NotificationEvent : public RefObject {
public:
	uint32_t oldStatus = 0;
	uint32_t address = 0;  // the device's first address, network order; 0 for none
	ref<Device> device;    // copies, as they were at the change
	ref<Service> service;  // carries the new status
	ref<Probe> probe;      // none when the service had no probe
	bool test = false;     // a run of the test command, no status change
};

// Runs notifications; the notifications module implements it.
class StatusNotifier {
public:
	virtual ~StatusNotifier() = default;
	virtual void notify(const std::vector<uint32_t>& notificationIds, const ref<NotificationEvent>& event) = 0;
};

// Evaluates the three expressions of a function probe for a device; the
// expression module implements it.
class FunctionProbeEvaluator {
public:
	struct Outcome {
		bool available = false;
		std::string error;  // empty: no error
		double value = 0;
	};
	using Done = std::function<void(const Outcome&)>;
	virtual ~FunctionProbeEvaluator() = default;
	// done runs at most once, later; dropping the returned holder cancels.
	// None when the evaluation cannot be started.
	virtual ref<RefObject> evaluate(const Probe& probe, const Device& device, Done done) = 0;
};

// The largest number MonitorHooks::random gives (31 bits).
constexpr uint32_t kMonitorRandomMax = 0x7fffffff;

class MonitorHooks {
public:
	using ReplyCallback = std::function<void(const zt::message&)>;
	virtual ~MonitorHooks() = default;

	// Sends msg (SYS_TO and SYS_COMMAND set) and awaits its answer;
	// timeoutMs 0: no time-out of the channel. Dropping the holder cancels.
	// None when there is no bus.
	virtual ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) = 0;
	// The same for a request to the SNMP client, which a server sends
	// through the gate that keeps its requests within what the client takes.
	virtual ref<RefObject> sendSnmpRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs)
	{
		return sendRequest(std::move(msg), std::move(callback), timeoutMs);
	}
	// A service went down (again) or came up, now in seconds since 1970.
	virtual void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) = 0;
	virtual void serviceUp(uint32_t serviceId, uint32_t now) = 0;
	virtual StatusNotifier* notifier() = 0;
	virtual FunctionProbeEvaluator* functions() = 0;
	// A random number from 0 to kMonitorRandomMax; 0 (no spread) unless the
	// hooks own a random source.
	virtual uint32_t random() { return 0; }
	// The single SNMP reads of the SNMP probe, and the MIB nodes that name
	// OIDs in its texts; none unless a server or a test gives them.
	virtual SnmpOidGetter* snmpGetter() { return nullptr; }
	virtual PlainObjectList* mibNodes() { return nullptr; }
};

// The hooks of a map's services; with none set, hooks that send nothing
// and record nothing.
MonitorHooks& monitorOf(const MapServices& services);
// The hooks of the services of map; none: the hooks that do nothing.
MonitorHooks& monitorOf(const AMsgMap* map);
// The notifier and function evaluator of a map's services: the hooks' when
// hooks are set, else the ones the maps set in the services.
StatusNotifier* notifierOf(const MapServices& services);
FunctionProbeEvaluator* functionsOf(const MapServices& services);

// What a server's hooks reach of it: its request channel, its outage
// history, its SNMP reads and MIB nodes, and the sender of its SNMP
// requests, each none while there is none.
struct MonitorServerParts {
	std::function<RequestChannel*()> requests;
	std::function<Outages*()> outages;
	std::function<SnmpOidGetter*()> snmpGetter;
	std::function<PlainObjectList*()> mibNodes;
	std::function<SnmpSender*()> snmpSender;
};

// A server's own hooks: its parts, the notifier and evaluator its maps set
// in the services it serves, and a random source of its own.
class ServerMonitorHooks : public MonitorHooks {
public:
	explicit ServerMonitorHooks(MonitorServerParts parts, const MapServices* served = nullptr);
	// The services whose notifier and evaluator these hooks pass on (none:
	// they pass none on).
	void serve(const MapServices* services) { served_ = services; }

	ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) override;
	ref<RefObject> sendSnmpRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) override;
	void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) override;
	void serviceUp(uint32_t serviceId, uint32_t now) override;
	StatusNotifier* notifier() override;
	FunctionProbeEvaluator* functions() override;
	uint32_t random() override { return uint32_t(random_() & kMonitorRandomMax); }
	SnmpOidGetter* snmpGetter() override;
	PlainObjectList* mibNodes() override;

private:
	Outages* preparedOutages() const;

	MonitorServerParts parts_;
	const MapServices* served_;
	std::mt19937 random_;
};
