// The evaluation of a function probe (probe kind 8): its availability,
// error and value expressions in turn, for a device and no link, sharing
// evaluations and caches with every other user of the same texts.
#pragma once

#include <functional>
#include <string>

#include "server/calc/calc_language.h"
#include "server/calc/expression_holds.h"

struct FunctionProbeTexts {
	std::string available, error, value;
};

// How long each step's compiled expression is held after the step started,
// so that its answers and counter memories reach the probe's next run.
constexpr uint32_t kFunctionProbeHoldMs = 60000;

// What the chain reports: the problem text (empty on success), whether the
// service is available, and the value (0 unless available without problem).
using FunctionProbeReport = std::function<void(const std::string& problem, bool ok, double value)>;

// Starts the chain; dropping the returned holder abandons it (no report).
// Each step's compiled expression goes into holds (when given) for
// kFunctionProbeHoldMs. With the texts 1, "" and 2 + 2 it reports ("", true, 4).
ref<RefObject> evaluateFunctionProbe(CalcLanguage& language, ExpressionHolds* holds, RefObject* device,
	const FunctionProbeTexts& texts, FunctionProbeReport report);
