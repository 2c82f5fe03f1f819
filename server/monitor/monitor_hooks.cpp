// The server's monitor hooks: the request channel, the outage history of the
// running server, and the registered notifier and function evaluator.
#include "server/monitor/monitor_hooks.h"

#include <cstdlib>

#include "server/link/request_channel.h"
#include "server/outage/outages.h"

namespace {

StatusNotifier* registeredNotifier = nullptr;
FunctionProbeEvaluator* registeredFunctions = nullptr;
MonitorServerParts serverParts;

Outages* serverOutages()
{
	Outages* outages = serverParts.outages ? serverParts.outages() : nullptr;
	return outages && outages->prepared() ? outages : nullptr;
}

class ServerMonitorHooks : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) override
	{
		RequestChannel* channel = serverParts.requests ? serverParts.requests() : nullptr;
		if (!channel)
			return {};
		return channel->sendRequest(std::move(msg), std::move(callback), timeoutMs);
	}
	void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) override
	{
		if (Outages* outages = serverOutages())
			outages->serviceDown(serviceId, deviceId, mapId, now);
	}
	void serviceUp(uint32_t serviceId, uint32_t now) override
	{
		if (Outages* outages = serverOutages())
			outages->serviceUp(serviceId, now);
	}
	StatusNotifier* notifier() override { return registeredNotifier; }
	FunctionProbeEvaluator* functions() override { return registeredFunctions; }
	SnmpOidGetter* snmpGetter() override { return serverParts.snmpGetter ? serverParts.snmpGetter() : nullptr; }
	PlainObjectList* mibNodes() override { return serverParts.mibNodes ? serverParts.mibNodes() : nullptr; }
};

ServerMonitorHooks serverHooks;
MonitorHooks* hooksInForce = nullptr;

}  // namespace

uint32_t MonitorHooks::random() { return uint32_t(std::rand()); }

MonitorHooks& monitorHooks() { return hooksInForce ? *hooksInForce : serverHooks; }

void setMonitorHooks(MonitorHooks* hooks) { hooksInForce = hooks; }

void setMonitorServerParts(MonitorServerParts parts) { serverParts = std::move(parts); }

void setServerNotifier(StatusNotifier* notifier) { registeredNotifier = notifier; }

void withdrawServerNotifier(StatusNotifier* notifier)
{
	if (registeredNotifier == notifier)
		registeredNotifier = nullptr;
}

void setServerFunctionEvaluator(FunctionProbeEvaluator* evaluator) { registeredFunctions = evaluator; }

void withdrawServerFunctionEvaluator(FunctionProbeEvaluator* evaluator)
{
	if (registeredFunctions == evaluator)
		registeredFunctions = nullptr;
}
