// The probe kinds that need no request of their own: random (a draw against
// the probe's probability), logic (and, or, not over other probes) and
// function (the probe's three expressions, through FunctionProbeEvaluator).
#pragma once

#include <map>
#include <string>

#include "server/monitor/probe_runner.h"

class RandomProbeRunner : public ProbeRunner {
public:
	void run() override;

private:
	void draw();
	zt::Timer delay_;
};

class LogicProbeRunner : public ProbeRunner {
public:
	void run() override;

	// Sub-probes get half the time-out below 2 s, else all but one second.
	static uint32_t subTimeoutMs(uint32_t timeoutMs);

private:
	struct Entry {
		ref<ProbeRunner> runner;
		ref<Probe> probe;
		std::string problem;
		bool reported = false;
	};
	void onSubResult(const ProbeResult& result);
	std::string verdict() const;

	// Keyed by the sub-runner's start order, so the texts follow the list.
	std::map<uint32_t, Entry> entries_;
	double value_ = 0;
	uint32_t results_ = 0;
};

class FunctionProbeRunner : public ProbeRunner {
public:
	void run() override;

private:
	void evaluate();
	zt::Timer start_;
	ref<RefObject> evaluation_;
};

constexpr const char* kAllProbesDownText = "all probes down";
constexpr const char* kNotAvailableText = "not available";
