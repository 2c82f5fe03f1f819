// Random, logic and function probes.
#include "server/monitor/local_runners.h"

#include <chrono>
#include <cstdio>

#include "common/msgmap/amap.h"
#include "server/monitor/monitor_hooks.h"

namespace {
// Each runner starts its work in run() and answers later through report(): random from a timer,
// logic once the last sub-probe's result is in, function from the evaluator's callback. The logic
// runner starts a sub-runner for each listed probe it finds, collects the results in entries_ and
// folds them into one verdict.
constexpr double kRandMax = kMonitorRandomMax;
constexpr uint32_t kRandomDelayMs = 100;
}  // namespace

// --- random ---

void RandomProbeRunner::run()
{
	delay_.setCallback([this] { draw(); });
	delay_.start(std::chrono::milliseconds(kRandomDelayMs));
}

void RandomProbeRunner::draw()
{
	uint32_t a = hooks().random();
	uint32_t b = hooks().random();
	// A percentage cut to a whole number. With a probability of 70, a draw of 69 passes and 70
	// fails with "failed 70 >= 70".
	auto p = uint32_t(a / kRandMax * 100);
	uint32_t probability = probe().randomProbability;
	std::string text;
	if (p >= probability) {
		char buffer[64];
		std::snprintf(buffer, sizeof buffer, "%s %u >= %u", "failed", p, probability);
		text = buffer;
	}
	report(text, true, b / kRandMax * 0.1);
}

// --- logic ---

uint32_t LogicProbeRunner::subTimeoutMs(uint32_t timeoutMs)
{
	// 1500 gives 750 and 10000 gives 9000; both branches give 1000 at 2000. The sub-probes thus
	// time out before the logic probe does.
	return timeoutMs < 2000 ? timeoutMs / 2 : timeoutMs - 1000;
}

void LogicProbeRunner::run()
{
	uint32_t order = 0;
	for (uint32_t id : probe().logicProbeIDs) {
		auto* sub = probes() ? static_cast<Probe*>(probes()->find(id)) : nullptr;
		if (!sub)
			continue;
		ProbeRunArgs args;
		args.probes = probes();
		args.probe = sub;
		args.device = heldDevice();
		args.port = port();
		args.agentId = agentId();
		args.configAgentId = configAgentId();
		args.callback = [this](const ProbeResult& r) { onSubResult(r); };
		args.timeoutMs = subTimeoutMs(timeoutMs());
		args.services = services();
		Entry& entry = entries_[order++];
		entry.probe = sub;
		entry.runner = newProbeRunner(std::move(args));
		if (!entry.runner) {
			// order has already moved on, so the entry just made is at order - 1.
			entries_.erase(order - 1);
			setLocalProblem();
		}
	}
}

void LogicProbeRunner::onSubResult(const ProbeResult& result)
{
	Entry* entry = nullptr;
	// Matched by runner, not by probe id, as the list may name the same probe twice.
	for (auto& [order, candidate] : entries_)
		if (candidate.runner.get() == result.runner)
			entry = &candidate;
	if (!entry || entry->reported)
		return;
	entry->reported = true;
	entry->problem = result.problem;
	value_ = std::max(value_, result.value);
	results_++;
	// Counted against the configured list, not entries_, so a sub-probe that could not start holds
	// back the verdict.
	if (results_ != probe().logicProbeIDs.size())
		return;
	ref<ProbeRunner> keep(this);
	report(verdict(), true, value_);
}

// An empty text means success. With A up and B down for "x", and gives "B down (x)", or gives an
// empty text, and not gives "A up".
std::string LogicProbeRunner::verdict() const
{
	constexpr uint32_t kAnd = 0, kOr = 1, kNot = 2;
	std::string text;
	auto append = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
	switch (probe().logicType) {
	case kOr: {
		size_t failed = 0;
		for (const auto& [order, entry] : entries_)
			failed += entry.problem.empty() ? 0 : 1;
		return failed == entries_.size() ? kAllProbesDownText : "";
	}
	case kAnd:
		for (const auto& [order, entry] : entries_)
			if (!entry.problem.empty())
				append(entry.probe->name + " down (" + entry.problem + ")");
		return text;
	case kNot:
		for (const auto& [order, entry] : entries_)
			if (entry.problem.empty())
				append(entry.probe->name);
		return text.empty() ? text : text + " up";
	default:
		return "";
	}
}

// --- function ---

void FunctionProbeRunner::run()
{
	start_.setCallback([this] { evaluate(); });
	// A zero delay still goes through the timer, so nothing is reported from inside run().
	start_.start(std::chrono::milliseconds(0));
}

void FunctionProbeRunner::evaluate()
{
	// An evaluation may report at once, and its report may let go of the last holder of this runner.
	ref<ProbeRunner> keep(this);
	FunctionProbeEvaluator* evaluator = functions();
	if (evaluator)
		evaluation_ = evaluator->evaluate(probe(), device(), [this](const FunctionProbeEvaluator::Outcome& outcome) {
			if (!outcome.error.empty())
				report(outcome.error, outcome.available, 0);
			else if (outcome.available)
				report("", true, outcome.value);
			else
				report(kNotAvailableText, false, 0);
		});
	// Nothing to evaluate with: the time-out tells of the local problem.
	if (!evaluation_)
		setLocalProblem();
}
