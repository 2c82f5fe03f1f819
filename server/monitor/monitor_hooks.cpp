// The monitor hooks a map's services carry, and a server's own: its request
// channel, its outage history, its maps' notifier and function evaluator and
// its random source.
#include "server/monitor/monitor_hooks.h"

#include "common/msgmap/amsgmap.h"
#include "server/link/request_channel.h"
#include "server/outage/outages.h"
#include "server/snmp/snmp_sender.h"

namespace {

// Hooks of services that carry none: nothing is sent or recorded.
class NoMonitorHooks : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message, ReplyCallback, uint32_t) override { return {}; }
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }
};

// Holds no state: shared by every set of services that carries no hooks.
NoMonitorHooks noHooks;

}  // namespace

MonitorHooks& monitorOf(const MapServices& services) { return services.monitor ? *services.monitor : noHooks; }

MonitorHooks& monitorOf(const AMsgMap* map) { return map ? monitorOf(map->services()) : noHooks; }

StatusNotifier* notifierOf(const MapServices& services)
{
	return services.monitor ? services.monitor->notifier() : services.notifier;
}

FunctionProbeEvaluator* functionsOf(const MapServices& services)
{
	return services.monitor ? services.monitor->functions() : services.functions;
}

ServerMonitorHooks::ServerMonitorHooks(MonitorServerParts parts, const MapServices* served)
	: parts_(std::move(parts)), served_(served), random_(std::random_device{}())
{
}

Outages* ServerMonitorHooks::preparedOutages() const
{
	Outages* outages = parts_.outages ? parts_.outages() : nullptr;
	return outages && outages->prepared() ? outages : nullptr;
}

ref<RefObject> ServerMonitorHooks::sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs)
{
	RequestChannel* channel = parts_.requests ? parts_.requests() : nullptr;
	if (!channel)
		return {};
	return channel->sendRequest(std::move(msg), std::move(callback), timeoutMs);
}

ref<RefObject> ServerMonitorHooks::sendSnmpRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs)
{
	// Never around the gate: a request the client refuses for want of room
	// reads as the device's silence.
	SnmpSender* sender = parts_.snmpSender ? parts_.snmpSender() : nullptr;
	if (!sender)
		return {};
	return sender->send(std::move(msg), std::move(callback), timeoutMs);
}

void ServerMonitorHooks::serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now)
{
	if (Outages* outages = preparedOutages())
		outages->serviceDown(serviceId, deviceId, mapId, now);
}

void ServerMonitorHooks::serviceUp(uint32_t serviceId, uint32_t now)
{
	if (Outages* outages = preparedOutages())
		outages->serviceUp(serviceId, now);
}

StatusNotifier* ServerMonitorHooks::notifier() { return served_ ? served_->notifier : nullptr; }

FunctionProbeEvaluator* ServerMonitorHooks::functions() { return served_ ? served_->functions : nullptr; }

SnmpOidGetter* ServerMonitorHooks::snmpGetter() { return parts_.snmpGetter ? parts_.snmpGetter() : nullptr; }

PlainObjectList* ServerMonitorHooks::mibNodes() { return parts_.mibNodes ? parts_.mibNodes() : nullptr; }
