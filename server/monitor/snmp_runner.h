// The SNMP probe kind: one get of the probe's OID on the device through the
// server's single SNMP reads, and the verdict on the answer (its type and its
// comparison with the probe's expected value).
#pragma once

#include <cstdint>

#include "server/monitor/probe_runner.h"

class SnmpProbeRunner : public ProbeRunner {
public:
	void run() override;

	// The profile asked: the device's, else the probe's, else (BADID) the
	// configured one.
	static uint32_t profileFor(const Device& device, const Probe& probe);

private:
	void onAnswer(const std::vector<zt::message>& varbinds, const zt::message& error);
	uint64_t startMs_ = 0;  // monotonic
	ref<RefObject> pending_;
};
