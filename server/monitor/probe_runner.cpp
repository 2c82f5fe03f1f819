// The runner base: the factory (by the probe kind's row), the time-out and the one way to report.
#include "server/monitor/probe_runner.h"

#include <chrono>

#include "platform/courier/errors.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/probe_kinds.h"

std::string errorReplyText(const zt::message& reply)
{
	std::string text = zt::getErrorText(reply);
	if (!text.empty())
		return text;
	uint32_t code = zt::getError(reply);
	const char* name = zt::errorName(code);
	return name && *name ? name : "error " + std::to_string(code);
}

namespace {

bool named(uint32_t agentId) { return agentId != BADID; }

}  // namespace

MonitorHooks& ProbeRunner::hooks() const
{
	// Without services the null map selects the hooks that do nothing, so runners can call the
	// result unchecked.
	return services_ ? monitorOf(*services_) : monitorOf(static_cast<const AMsgMap*>(nullptr));
}

FunctionProbeEvaluator* ProbeRunner::functions() const { return services_ ? functionsOf(*services_) : nullptr; }

ref<ProbeRunner> newProbeRunner(ProbeRunArgs args)
{
	if (!args.probe || !args.device)
		return {};
	const ProbeKindRow* kind = probeKindRow(args.probe->typeID);
	if (!kind)
		return {};
	ref<ProbeRunner> runner(kind->makeRunner());
	runner->probe_ = args.probe;
	runner->device_ = args.device;
	// The first id that is not BADID wins, from the most specific source to the most general; the
	// last one is taken as it is.
	uint32_t agent = args.agentId;
	if (!named(agent))
		agent = args.probe->agentID;
	if (!named(agent))
		agent = args.device->agentID;
	if (!named(agent))
		agent = args.configAgentId;
	runner->agentId_ = agent;
	runner->address_ = args.device->addresses.empty() ? 0 : args.device->addresses.front();
	runner->port_ = args.port ? args.port : args.probe->defaultPort;
	runner->callback_ = std::move(args.callback);
	runner->timeoutMs_ = args.timeoutMs;
	runner->probes_ = args.probes;
	runner->configAgentId_ = args.configAgentId;
	runner->services_ = args.services;
	// The timer is a member of the runner, so its callback takes a plain pointer; a ref here would
	// make the runner keep itself alive.
	ProbeRunner* self = runner.get();
	runner->timeout_.setCallback([self] { self->onTimeout(); });
	runner->timeout_.start(std::chrono::milliseconds(args.timeoutMs));
	// Comes last: run() may use the fields set above, and holdTimeout has an effect only on a
	// timer already started.
	runner->run();
	return runner;
}

void ProbeRunner::holdTimeout()
{
	// A timer that has fired or was stopped by a report is not marked as held, so a later
	// startTimeout cannot revive it.
	if (!timeout_.isActive())
		return;
	timeout_.stop();
	timeoutHeld_ = true;
}

void ProbeRunner::startTimeout()
{
	if (!timeoutHeld_)
		return;
	timeoutHeld_ = false;
	// The full time-out counts again: with 10000 ms, a check held after 2 s still gets 10 s from
	// here.
	timeout_.start(std::chrono::milliseconds(timeoutMs_));
}

// The value is the whole wait in seconds, 10000 ms giving 10.0; setLocalProblem changes the text
// alone.
void ProbeRunner::onTimeout() { report(localProblem_ ? "local problem" : "timeout", false, timeoutMs_ / 1000.0); }

// The runner is held through the call: the callback's first act is to let
// go of it.
void ProbeRunner::report(const std::string& problem, bool ok, double value)
{
	// Both are cleared before the callback, so neither the timer nor a later startTimeout can
	// bring a second result by time-out.
	timeout_.stop();
	timeoutHeld_ = false;
	ref<ProbeRunner> keep(this);
	if (callback_)
		callback_(ProbeResult{this, ok, problem, value});
}
