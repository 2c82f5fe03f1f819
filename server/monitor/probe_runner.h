// ProbeRunner: one check of one probe against one device, ended by its
// first report or by its time-out, whichever comes first. newProbeRunner
// makes the runner that the probe kind's row names (probe_kinds.cpp); the
// runners live in bus_runners.h (ICMP, TCP, UDP, DNS), local_runners.h
// (random, logic, function) and snmp_runner.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/object/refobject.h"
#include "base/schema/device_types.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"

class AMap;
class FunctionProbeEvaluator;
class MonitorHooks;
class ProbeRunner;
struct MapServices;

// One result: an empty problem text is a success for a service; ok tells
// discovery whether the service is there. value: seconds, or the function
// probe's number.
struct ProbeResult {
	ProbeRunner* runner = nullptr;
	bool ok = false;
	std::string problem;
	double value = 0;
};

// What a runner is made from.
struct ProbeRunArgs {
	const AMap* probes = nullptr;  // the Probes map, for a logic probe's sub-probes
	ref<Probe> probe;
	ref<Device> device;
	uint32_t port = 0;           // 0: the probe's defaultPort
	uint32_t agentId = BADID;    // BADID: the probe's, the device's, then configAgentId
	uint32_t configAgentId = 0;  // the Server Configuration's agentID
	std::function<void(const ProbeResult&)> callback;
	uint32_t timeoutMs = 10000;
	// The services of the maps the probe runs for: its bus, SNMP reads,
	// evaluator and random source. None: nothing is sent or evaluated.
	const MapServices* services = nullptr;
};

class ProbeRunner : public RefObject {
public:
	using Callback = std::function<void(const ProbeResult&)>;

	~ProbeRunner() override = default;

	// Starts the check; called once by newProbeRunner.
	virtual void run() {}
	// Ends the runner's wait and delivers one result.
	void report(const std::string& problem, bool ok, double value);

	const Probe& probe() const { return *probe_; }
	const Device& device() const { return *device_; }
	ref<Device> heldDevice() const { return device_; }
	uint32_t agentId() const { return agentId_; }
	uint32_t address() const { return address_; }  // network order, 0: none
	uint32_t port() const { return port_; }
	uint32_t timeoutMs() const { return timeoutMs_; }
	const AMap* probes() const { return probes_; }
	uint32_t configAgentId() const { return configAgentId_; }
	// The monitor hooks and function evaluator of the services the runner was given.
	MonitorHooks& hooks() const;
	FunctionProbeEvaluator* functions() const;
	const MapServices* services() const { return services_; }
	void setLocalProblem() { localProblem_ = true; }

protected:
	ProbeRunner() = default;
	// For a check that may wait its turn to go: the time-out stops until
	// startTimeout, and then counts from there; nothing starts it again once
	// the result is in.
	void holdTimeout();
	void startTimeout();

private:
	friend ref<ProbeRunner> newProbeRunner(ProbeRunArgs args);
	void onTimeout();

	ref<Probe> probe_;
	ref<Device> device_;
	uint32_t agentId_ = BADID;
	uint32_t address_ = 0;
	uint32_t port_ = 0;
	Callback callback_;
	uint32_t timeoutMs_ = 0;
	zt::Timer timeout_;
	bool timeoutHeld_ = false;
	bool localProblem_ = false;
	const AMap* probes_ = nullptr;
	uint32_t configAgentId_ = 0;
	const MapServices* services_ = nullptr;
};

// The problem text of an error reply: its text, else the error's name (else
// "error <code>"), never empty, since an empty text would count as success.
std::string errorReplyText(const zt::message& reply);

// The runner of the probe's kind, started; none for a kind without one
// (or a runner that cannot start).
ref<ProbeRunner> newProbeRunner(ProbeRunArgs args);
