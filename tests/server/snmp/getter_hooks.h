// Monitor hooks for tests of the SNMP probe: reads through the test's
// getter, and nothing else of the server.
#pragma once

#include "server/monitor/monitor_hooks.h"

namespace snmptest {

class GetterHooks : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message, ReplyCallback, uint32_t) override { return {}; }
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }
	SnmpOidGetter* snmpGetter() override { return getter; }
	SnmpOidGetter* getter = nullptr;
};

}  // namespace snmptest
