// MonitorHooks: what the monitoring engine asks of the rest of the server:
// the bus requests of its probes, its SNMP reads, the outage history, the
// notifications of status changes, the evaluation of function probes and its
// random source.
// The server's own hooks are in force unless a test sets others.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class Device;
class Outages;
class PlainObjectList;
class SnmpOidGetter;
class Probe;
class RequestChannel;
class Service;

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

class MonitorHooks {
public:
	using ReplyCallback = std::function<void(const zt::message&)>;
	virtual ~MonitorHooks() = default;

	// Sends msg (SYS_TO and SYS_COMMAND set) and awaits its answer;
	// timeoutMs 0: no time-out of the channel. Dropping the holder cancels.
	// None when there is no bus.
	virtual ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) = 0;
	// A service went down (again) or came up, now in seconds since 1970.
	virtual void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) = 0;
	virtual void serviceUp(uint32_t serviceId, uint32_t now) = 0;
	virtual StatusNotifier* notifier() = 0;
	virtual FunctionProbeEvaluator* functions() = 0;
	// The C library's rand() unless a test decides.
	virtual uint32_t random();
	// The single SNMP reads of the SNMP probe, and the MIB nodes that name
	// OIDs in its texts; none unless a server or a test gives them.
	virtual SnmpOidGetter* snmpGetter() { return nullptr; }
	virtual PlainObjectList* mibNodes() { return nullptr; }
};

// The hooks in force: the server's, unless set.
MonitorHooks& monitorHooks();
// Makes hooks the ones in force; nullptr restores the server's.
void setMonitorHooks(MonitorHooks* hooks);
// What the server's hooks reach of the running server: its request channel
// and its outage history, each none while there is none. The server sets
// them when it is made and clears them when it goes.
struct MonitorServerParts {
	std::function<RequestChannel*()> requests;
	std::function<Outages*()> outages;
	std::function<SnmpOidGetter*()> snmpGetter;
	std::function<PlainObjectList*()> mibNodes;
};
void setMonitorServerParts(MonitorServerParts parts);
// The notifier and function evaluator the server's hooks use until the
// modules that implement them register (nullptr: none, nothing is sent).
void setServerNotifier(StatusNotifier* notifier);
void setServerFunctionEvaluator(FunctionProbeEvaluator* evaluator);
// Clears the registered notifier when it is this one.
void withdrawServerNotifier(StatusNotifier* notifier);
// Clears the registered evaluator when it is this one.
void withdrawServerFunctionEvaluator(FunctionProbeEvaluator* evaluator);
